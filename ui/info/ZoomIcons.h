// The 16 x 16 pictures of the zoom buttons: a light blue magnifier with a
// plus or a minus sign in its glass.
#pragma once

#include <QIcon>

QIcon MagnifierIcon(bool plus);
