// The JSON lines of the batch driver whose size has no bound (a streamline
// of up to 100000 points) and their neighbours, written straight to the
// output stream:
// one object a line, members in a fixed order, no spaces, every Extended as
// the quoted shortest text of its 80-bit value. Nothing is built as a tree
// first, so a large result (a fine wall-leak grid, a long streamline) costs
// no more memory than its own values, and running out of memory midway is an
// ordinary std::bad_alloc.
#pragma once

#include <array>
#include <iosfwd>
#include <string>
#include <vector>

#include "Model.h"

void WriteJsonVelocity(std::ostream& out, const T3dVector& v);
void WriteJsonStreamline(std::ostream& out, const std::vector<T3dPoint>& points);
void WriteJsonReport(std::ostream& out, const std::string& report);
void WriteJsonAdvisor(std::ostream& out, const std::array<Extended, 3>& values);

/// A text as a JSON string: quoted, with '"', '\\' and the control
/// characters escaped (\b \f \n \r \t, the rest as \u00xx); other bytes,
/// UTF-8 included, as they are.
std::string JsonString(const std::string& text);
