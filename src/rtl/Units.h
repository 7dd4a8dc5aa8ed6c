// Lengths as the report designer measures them: a unit is 1/96 inch. Paper is in millimetres,
// fonts and PDF pages in points (1/72 inch), a device in dots at its resolution.
#pragma once

namespace quenlap::rtl {

inline constexpr double kUnitsPerInch = 96.0;
inline constexpr double kPointsPerInch = 72.0;
inline constexpr double kMmPerInch = 25.4;

inline constexpr double kUnitsPerMm = kUnitsPerInch / kMmPerInch;
inline constexpr double kPointsPerUnit = kPointsPerInch / kUnitsPerInch;
inline constexpr double kPointsPerMm = kPointsPerInch / kMmPerInch;

// Device dots per report unit at `dpi` dots per inch.
constexpr double DotsPerUnit(double dpi) {
  return dpi / kUnitsPerInch;
}
// Dots across `mm` millimetres at `dpi`.
constexpr double MmToDots(double mm, double dpi) {
  return mm / kMmPerInch * dpi;
}

}  // namespace quenlap::rtl
