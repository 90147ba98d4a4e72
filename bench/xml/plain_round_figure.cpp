// The floor's ROUND: the program's one rounding of a figure, for the plain C writer.
#include "plain_results_writer.h"
#include "platform/FigureText.h"

extern "C" double plain_round_figure(double value, int decimals) { return velm::RoundFigure(value, decimals); }
