// The 16 x 16 pictures of the view buttons of the main window and the flat
// projection, drawn here with QPainter in one light blue style: four arrows
// and two magnifiers.
#pragma once

#include <QPixmap>

namespace quarnel {

enum class TArrowDirection { Left, Right, Up, Down };

/// A light blue arrow pointing in the given direction.
QPixmap ArrowImage(TArrowDirection direction);

/// A magnifier with a plus sign (zoom in) or a minus sign (zoom out).
QPixmap MagnifierImage(bool plus);

}  // namespace quarnel
