#pragma once
#include <QIcon>
#include <QString>

namespace velm {

// Icons come from the installed freedesktop icon theme (Breeze where available).
void SetUpIconTheme();

// A theme icon that costs nothing until it is drawn. Its pixmaps, once rendered by the theme, are
// kept as raw pixel files in the user's cache folder, so that the next start-up draws the first window
// without looking the icons up in the theme or loading the SVG renderer. The kept pixmaps are
// thrown away whenever the installed themes change (their folders' and index files' stamps).
QIcon ThemeIcon(const char* name);

// The folder of the kept pixmaps (tests point it elsewhere; empty: the user's cache folder).
void SetThemeIconCacheFolder(const QString& folder);
QString ThemeIconCacheFolder();

}  // namespace velm
