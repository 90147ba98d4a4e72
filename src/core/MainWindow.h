#pragma once
// The main window lives with the rest of the shell; this include keeps code written against the
// old place compiling.
#include "core/shell/MainWindow.h"
