// Cost of one display tick's drawing: three meter scales, their needles (one
// redrawn, one erased and drawn anew each) and both 100-point curves painted.
// Target: below 2 ms of CPU per tick.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <array>
#include <cmath>

#include "widgets/curve_chart.h"
#include "widgets/meter_panel.h"

namespace {

// Each iteration draws one tick: both curves rendered into one shared image, then each meter's
// scale and needle, with the tick counter changing the curve data and needle values so no two
// ticks draw alike.
void DisplayTick(benchmark::State& state) {
    using namespace voltiq;
    std::array<MeterPanel, 3> panels;
    std::array<MeterDial, 3> dials;
    // Full-scale values of the three meters; each needle value is taken modulo maximum plus one,
    // so it stays from 0 to the maximum.
    const int maxima[3] = {36, 30, 108};
    const char* letters[3] = {"V", "A", "W"};
    for (int i = 0; i < 3; ++i) {
        panels[i].resize(178, 62);
        dials[i].max_value = maxima[i];
        dials[i].unit_letter = QString::fromLatin1(letters[i]);
    }
    CurveChart vol(QStringLiteral("Voltage Curve"));
    CurveChart cur(QStringLiteral("Current Curve"));
    for (CurveChart* c : {&vol, &cur}) {
        c->resize(268, 240);
    }
    vol.SetAxis(-1, 40);
    cur.SetAxis(-0.1, 3);
    QImage target(268, 240, QImage::Format_RGB32);
    std::array<double, CurveChart::kPoints> history{};
    std::array<int, 3> last{};
    int tick = 0;
    for (auto _ : state) {
        for (int k = 0; k < CurveChart::kPoints; ++k) {
            // A sine around 12 with amplitude 3, shifted one point per tick, so both curves get
            // new points each iteration.
            history[k] = 12 + 3 * std::sin((k + tick) / 7.0);
        }
        vol.SetPoints(history.data(), CurveChart::kPoints);
        cur.SetPoints(history.data(), CurveChart::kPoints);
        for (CurveChart* c : {&vol, &cur}) {
            c->render(&target);
        }
        for (int i = 0; i < 3; ++i) {
            // Example: tick 10 on the third meter gives (30 + 10) % 109 = 40.
            const int value = (tick * 3 + i * 5) % (maxima[i] + 1);
            DrawMeterScaleOn(panels[i], dials[i], MeterColours{}, '.');
            DrawMeterNeedleOn(panels[i], dials[i], Qt::white, last[i]);
            // Only a changed value paints the old needle black and the new one white; an unchanged
            // one is just redrawn.
            if (value != last[i]) {
                DrawMeterNeedleOn(panels[i], dials[i], Qt::black, last[i]);
                DrawMeterNeedleOn(panels[i], dials[i], Qt::white, value);
                last[i] = value;
            }
        }
        // Keeps the rendered pixels observable so the drawing is not optimised away.
        benchmark::DoNotOptimize(target.constBits());
        ++tick;
    }
}
BENCHMARK(DisplayTick)->Unit(benchmark::kMicrosecond);

}  // namespace
