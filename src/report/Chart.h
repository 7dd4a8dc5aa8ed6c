// Charts: series of labelled values drawn as bars, lines or pie slices. The template keeps the
// chart's look in a serialized chart (a Delphi component stream) and each series' data in an
// element of its own; preparation reads the data into points.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "report/Model.h"

namespace quenlap::report {

enum class ChartSeriesKind { Bar, Line, Area, Point, Pie, HorizBar };

struct ChartPoint {
  std::string label;
  double value = 0;
};

enum class ChartSource { DataSet, Band, Fixed };
enum class ChartSort { None, Ascending, Descending };

struct ChartSeries {
  ChartSeriesKind kind = ChartSeriesKind::Bar;
  std::string title;
  Color color = Color::None();  // none: the palette's colour for the series
  bool colorEachPoint = false;  // every bar its own colour (pie slices always)
  ChartSource source = ChartSource::DataSet;
  std::string dataSetName, dataBand;
  std::string xSource, ySource;  // expressions: a point's label and value
  std::string fixedX, fixedY;    // fixed data: ";"-separated labels and values
  ChartSort sort = ChartSort::None;
  int topN = 0;  // >0: the N largest points, the rest summed into one named topNCaption
  std::string topNCaption;
  std::vector<ChartPoint> points;  // prepared
};

// The value axis: from low to high in steps, each step a round number.
struct ChartScale {
  double low = 0, high = 1, step = 1;
};

struct ChartProps {
  std::string title;
  bool legend = true;
  std::vector<ChartSeries> series;
  // Prepared: the value axis of the bars and lines and its labels, one per step from low.
  ChartScale scale;
  std::vector<std::string> tickTexts;
  // What the stream holds that is not drawn, by the stream's class names: told when loaded.
  std::vector<std::string> unsupported;
};

// Bounds against data that would make a chart without end.
inline constexpr std::size_t kMaxChartSeries = 16;
inline constexpr std::size_t kMaxChartPoints = 1000;

// The chart's look as a serialized chart stream ("TPF0...") holds it: title, legend, and per
// series its kind, title and colour, in order. `ok` is false when the stream is unreadable.
struct ChartStream {
  bool ok = false;
  ChartProps chart;
};
ChartStream ReadChartStream(std::string_view bytes);

// The bytes of the stream inside a "Chart" property's hex text: a binary property stream whose
// data starts with "TPF0", or the stream itself.
std::string ChartStreamOfHex(std::string_view hex);

// Points of fixed data: labels and values separated by ";" (values written with "." or ",").
std::vector<ChartPoint> FixedPoints(const std::string& labels, const std::string& values);

// A scale from round numbers that holds `low`..`high` and zero, in about five steps.
ChartScale NiceScale(double low, double high);

// Sorts and cuts `points` as the series says.
void ArrangePoints(const ChartSeries& series, std::vector<ChartPoint>& points);

}  // namespace quenlap::report
