// Lengths as the report designer measures them: a unit is 1/96 inch. Paper is in millimetres,
// fonts and PDF pages in points (1/72 inch), a device in dots at its resolution.
#pragma once

#include <compare>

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

// A length handed between the stages that each count in their own unit (the template's paper in
// millimetres, the layout in units, PDF pages in points, a printer in dots): said in one unit
// where it is made and read in another where it is used, never converted on the way.
class Length {
 public:
  constexpr Length() = default;
  static constexpr Length Units(double units) { return Length(units); }
  static constexpr Length Mm(double mm) { return Length(mm * kUnitsPerMm); }
  static constexpr Length Points(double points) { return Length(points / kPointsPerUnit); }
  static constexpr Length Dots(double dots, double dpi) { return Length(dots / DotsPerUnit(dpi)); }

  constexpr double InUnits() const { return units_; }
  constexpr double InMm() const { return units_ / kUnitsPerMm; }
  constexpr double InPoints() const { return units_ * kPointsPerUnit; }
  constexpr double InDots(double dpi) const { return units_ * DotsPerUnit(dpi); }

  constexpr Length operator-() const { return Length(-units_); }
  constexpr Length& operator+=(Length other) { return units_ += other.units_, *this; }
  constexpr Length& operator-=(Length other) { return units_ -= other.units_, *this; }
  friend constexpr Length operator+(Length a, Length b) { return a += b; }
  friend constexpr Length operator-(Length a, Length b) { return a -= b; }
  friend constexpr Length operator*(Length a, double k) { return Length(a.units_ * k); }
  friend constexpr Length operator*(double k, Length a) { return Length(a.units_ * k); }
  friend constexpr Length operator/(Length a, double k) { return Length(a.units_ / k); }
  friend constexpr double operator/(Length a, Length b) { return a.units_ / b.units_; }
  friend constexpr auto operator<=>(Length a, Length b) = default;

 private:
  constexpr explicit Length(double units) : units_(units) {}
  double units_ = 0;
};

namespace literals {
constexpr Length operator""_mm(long double mm) {
  return Length::Mm(static_cast<double>(mm));
}
constexpr Length operator""_mm(unsigned long long mm) {
  return Length::Mm(static_cast<double>(mm));
}
}  // namespace literals

}  // namespace quenlap::rtl
