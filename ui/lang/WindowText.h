// Messages of the layers without Qt as the window shows them: the catalogue's
// Russian template, or in English its translation (context "Model"), with the
// arguments filled in. Data arguments (file names, typed texts, numbers) go in exactly
// as they are, whatever the language; nested messages are rendered alike.
#pragma once

#include <QString>

#include "messages/Message.h"

namespace quarnel {

QString WindowText(const TMessage& message);

}  // namespace quarnel
