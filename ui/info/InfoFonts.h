// The fonts of the information windows: the window font (Tahoma, 11 pixels)
// and the monospaced font of the text boxes (Courier New, 13 pixels), so the
// columns of a report line up.
#pragma once

#include <QFont>

namespace quarnel {

/// Makes "Tahoma" known to the font database: Debian ships a look-alike with
/// the Wine fonts, in a folder fontconfig does not search. Does nothing when
/// the family is already known; safe to call more than once.
void EnsureTahomaFont();

/// Tahoma, 11 pixels high: the font of every window and its controls.
QFont WindowFont();

/// Courier New, 13 pixels high (Liberation Mono is its metric twin): the font
/// of the multi-line text boxes.
QFont MemoFont();

}  // namespace quarnel
