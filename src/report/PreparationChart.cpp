// Charts prepared: each series' points read from its data set, its data band's data set or its
// fixed values, then sorted and cut as it says.
#include <algorithm>
#include <cmath>

#include "report/Chart.h"
#include "report/Formats.h"
#include "report/PreparationRun.h"
#include "report/TemplateValues.h"

namespace quenlap::report {

void Preparation::PrepareChart(View& view) {
  if (!view.chart) return;
  auto chart = std::make_shared<ChartProps>(*view.chart);
  for (ChartSeries& s : chart->series) {
    s.points.clear();
    if (s.source == ChartSource::Fixed) {
      s.points = FixedPoints(s.fixedX, s.fixedY);
    } else {
      std::string name = s.dataSetName;
      if (s.source == ChartSource::Band) {
        if (const Band* band = FindBandNamed(s.dataBand)) name = band->dataSetName;
      }
      DataSet* ds = values_.FindDataSet(name);
      if (!ds) {
        if (!s.ySource.empty()) {
          problems_.push_back("The chart \"" + view.name + "\" reads the data set \"" + name +
                              "\", which the report does not have.");
        }
        continue;
      }
      // Goes through the whole data set; a data band going through the same one ends with it.
      for (ds->First(); !ds->Eof() && s.points.size() < kMaxChartPoints; ds->Next()) {
        const Value y = Calc(s.ySource);
        const std::string label =
            s.xSource.empty() ? ""
                              : FormatValue(Calc(s.xSource), DisplayFormat{}, options_.settings);
        const double number =
            y.type == Value::Type::Text ? detail::ParseNumber(y.text).value_or(0) : y.number;
        s.points.push_back({label, number});
      }
    }
    ArrangePoints(s, s.points);
  }
  double low = 0, high = 0;
  for (const ChartSeries& s : chart->series) {
    for (const ChartPoint& p : s.points) {
      low = std::min(low, p.value);
      high = std::max(high, p.value);
    }
  }
  chart->scale = NiceScale(low, high);
  const ChartScale& scale = chart->scale;
  for (int i = 0; i <= 50 && scale.low + i * scale.step <= scale.high + scale.step / 2; ++i) {
    // Exact zero, not a rounding's -1e-17.
    const double tick =
        std::round((scale.low + i * scale.step) / scale.step * 1e6) / 1e6 * scale.step;
    chart->tickTexts.push_back(
        FormatValue(Value::Number(tick), DisplayFormat{}, options_.settings));
  }
  view.chart = std::move(chart);
}

}  // namespace quenlap::report
