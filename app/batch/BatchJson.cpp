#include "BatchJson.h"

#include <cstdio>
#include <ostream>

#include "NumberText.h"

namespace {

void Number(std::ostream& out, Extended value) { out << '"' << ShortestRoundTrip(value) << '"'; }

void Point(std::ostream& out, const T3dPoint& p) {
  out << '[';
  Number(out, p.x);
  out << ',';
  Number(out, p.y);
  out << ',';
  Number(out, p.z);
  out << ']';
}

void Vector(std::ostream& out, const T3dVector& v) { Point(out, Point3d(v.x, v.y, v.z)); }

}  // namespace

std::string JsonString(const std::string& text) {
  std::string s = "\"";
  for (const char c : text) {
    switch (c) {
      case '"': s += "\\\""; break;
      case '\\': s += "\\\\"; break;
      case '\b': s += "\\b"; break;
      case '\f': s += "\\f"; break;
      case '\n': s += "\\n"; break;
      case '\r': s += "\\r"; break;
      case '\t': s += "\\t"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char code[8];
          std::snprintf(code, sizeof code, "\\u%04x", static_cast<unsigned>(static_cast<unsigned char>(c)));
          s += code;
        } else {
          s += c;
        }
    }
  }
  return s + "\"";
}

void WriteJsonVelocity(std::ostream& out, const T3dVector& v) {
  out << "{\"velocity\":";
  Vector(out, v);
  out << "}\n";
}

void WriteJsonStreamline(std::ostream& out, const std::vector<T3dPoint>& points) {
  out << "{\"streamline\":[";
  for (std::size_t i = 0; i < points.size(); ++i) {
    if (i) out << ',';
    Point(out, points[i]);
  }
  out << "]}\n";
}

void WriteJsonReport(std::ostream& out, const std::string& report) {
  out << "{\"report\":" << JsonString(report) << "}\n";
}

void WriteJsonAdvisor(std::ostream& out, const std::array<Extended, 3>& values) {
  out << "{\"advisor\":[";
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i) out << ',';
    Number(out, values[i]);
  }
  out << "]}\n";
}
