# Sourced by the build scripts: ccache set up so that a fresh clone of the repository hits the
# cache of another (paths taken relative to the repository, PCH and time macros tolerated).
# Expects $root, the repository's folder.
export CCACHE_BASEDIR="$root"
export CCACHE_NOHASHDIR=1
export CCACHE_SLOPPINESS="pch_defines,time_macros,include_file_mtime,include_file_ctime"
