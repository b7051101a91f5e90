// The console on the simulated supply at Speed 200, as the running program
// has it (main window, real libportix.so, supply-sim as its own process):
// - PollAgainstSupplySim: polling for a minute (or VOLTIQ_POLL_SECONDS): the
//   CPU share of one core this process used, and its peak resident memory.
//   Targets: below 1 % and below 150 MB.
// - DisplayTickIdle / DisplayTickPolling: one tick of the display timer with
//   everything it sets off on this thread (meters, curves, status bar and the
//   repaint they ask for, sent to the window system), in process CPU time.
//   Polling, every tick brings a new reading; handler_median_us is the tick
//   handler alone. Targets: idle below 250 us, polling below 500 us. Runs on
//   the platform QT_QPA_PLATFORM names (offscreen when unset); on xcb, also
//   the X server's CPU for the same tick (xserver_median_us, from the
//   server's scheduler statistics after a round trip to it).
//   bench/process/display_tick.sh runs both, offscreen and under Xvfb.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <QGuiApplication>
#include <QStringList>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bridge/qt_bridge.h"
#include "data/data_moddul_ado.h"
#include "device/portix_binding.h"
#include "form_power_mian.h"
#include "program.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

double CpuSeconds() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    const auto sec = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return sec(u.ru_utime) + sec(u.ru_stime);
}

double ProcessCpuMicros() {
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e6 + t.tv_nsec / 1e3;
}

// CPU time of the X server of $DISPLAY in microseconds, from its scheduler
// statistics (nanoseconds); negative when there is none to read.
double XServerCpuMicros() {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || display[0] != ':') {
        return -1;
    }
    const std::string number(display + 1, std::strcspn(display + 1, "."));
    std::ifstream lock("/tmp/.X" + number + "-lock");
    long pid = 0;
    if (!(lock >> pid) || pid <= 0) {
        return -1;
    }
    std::ifstream stat("/proc/" + std::to_string(pid) + "/schedstat");
    double ns = 0;
    if (!(stat >> ns)) {
        return -1;
    }
    return ns / 1e3;
}

double Median(std::vector<double>& values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double PeakRssMb() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024.0;
}

// A program folder with Speed 200 on COM1, supply-sim on COM1, and the main
// window shown on it, as after start-up.
class ConsoleOnSupplySim {
public:
    bool Start(benchmark::State& state) {
        char tmpl[] = "/tmp/voltiq_poll_bench_XXXXXX";
        dir_ = ::mkdtemp(tmpl);
        fs::create_directories(dir_ / "Table");
        fs::create_directories(dir_ / "ports");
        fs::copy_file(EMPTY_DATABASE, dir_ / "Table" / "orvane2020.sdb");
        std::ofstream(dir_ / "Config.ini") << "[Config]\nSpeed=200\nPort=Com1\nPower_Add=0\n";
        ::setenv("PORTIX_PORTS_DIR", (dir_ / "ports").c_str(), 1);

        const std::string link = (dir_ / "ports" / "COM1").string();
        const char* argv[] = {SUPPLY_SIM_PATH, "--link", link.c_str(), nullptr};
        if (::posix_spawn(&sim_, SUPPLY_SIM_PATH, nullptr, nullptr, const_cast<char**>(argv),
                          environ) != 0) {
            state.SkipWithError("supply-sim did not start");
            return false;
        }
        while (!fs::is_symlink(link)) {
            ::usleep(10000);
        }
        SetProgramFolder(QString::fromStdString(dir_.string()));
        SetPortDllPath(PORTIX_PATH);
        data_ = std::make_unique<TDataModdulADO>(QString::fromStdString(dir_.string()));
        data_->DataModuleCreate();
        DataModdulADO = data_.get();
        form_ = std::make_unique<TFormPowerMian>(QStringList{QStringLiteral("voltiq")});
        form_->show();
        bridge::WaitServingMessages(1500);
        return true;
    }

    ~ConsoleOnSupplySim() {
        if (form_) {
            form_->close();
            form_.reset();
        }
        DataModdulADO = nullptr;
        data_.reset();
        if (sim_ > 0) {
            ::kill(sim_, SIGTERM);
            ::waitpid(sim_, nullptr, 0);
        }
        if (!dir_.empty()) {
            fs::remove_all(dir_);
        }
    }

    TFormPowerMian& Form() { return *form_; }

private:
    fs::path dir_;
    pid_t sim_ = 0;
    std::unique_ptr<TDataModdulADO> data_;
    std::unique_ptr<TFormPowerMian> form_;
};

void PollAgainstSupplySim(benchmark::State& state) {
    const char* env = std::getenv("VOLTIQ_POLL_SECONDS");
    const int seconds = env != nullptr ? std::atoi(env) : 60;
    ConsoleOnSupplySim console;
    if (!console.Start(state)) {
        return;
    }
    console.Form().btnRunClick();
    for (auto _ : state) {
        const double cpu0 = CpuSeconds();
        const auto t0 = std::chrono::steady_clock::now();
        bridge::WaitServingMessages(seconds * 1000);
        const double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.counters["cpu_percent"] = 100.0 * (CpuSeconds() - cpu0) / wall;
        state.counters["target_cpu_percent"] = 1;
        state.SetIterationTime(wall);
    }
    state.counters["peak_rss_mb"] = PeakRssMb();
    state.counters["link_lost"] = console.Form().LinkLost ? 1 : 0;
}
BENCHMARK(PollAgainstSupplySim)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// The tick handler, then the repaint it asked for; returns the CPU time at
// the handler's end. Named and kept out of line so that an instruction
// count can be taken of it alone:
//   valgrind --tool=callgrind --toggle-collect='*OneDisplayTick*' ...
[[gnu::noinline]] double OneDisplayTick(TFormPowerMian& form) {
    form.TimerShowChartTimer();
    const double handlerEnd = ProcessCpuMicros();
    for (int i = 0; i < 3; ++i) {
        QApplication::sendPostedEvents();
        QApplication::processEvents();
    }
    return handlerEnd;
}

// One display tick and the repaint it asks for, at the display timer's
// spacing, so each tick starts as a real one does: from an idle thread.
void TimeDisplayTicks(benchmark::State& state, bool newReadings, double targetUs) {
    ConsoleOnSupplySim console;
    if (!console.Start(state)) {
        return;
    }
    state.SetLabel(QGuiApplication::platformName().toStdString());
    const bool xcb = QGuiApplication::platformName() == QLatin1String("xcb");
    TFormPowerMian& form = console.Form();
    std::vector<double> micros, handler, server;
    int tick = 0;
    for (auto _ : state) {
        bridge::WaitServingMessages(400);
        if (newReadings) {
            // What a reply leaves for the display: new meter values and one
            // more sample in each history.
            ++tick;
            form.MeterVol.Value = 10 + tick % 7;
            form.MeterCur.Value = 5 + tick % 3;
            form.MeterPow.Value = 50 + tick % 11;
            std::rotate(form.VolHistory.begin(), form.VolHistory.begin() + 1,
                        form.VolHistory.end());
            form.VolHistory.back() = 12000 + 100 * (tick % 9);
            std::rotate(form.CurHistory.begin(), form.CurHistory.begin() + 1,
                        form.CurHistory.end());
            form.CurHistory.back() = 1500 + 10 * (tick % 5);
        }
        if (xcb) {
            QGuiApplication::sync();  // the server idle before the tick
        }
        const double server0 = xcb ? XServerCpuMicros() : -1;
        const double t0 = ProcessCpuMicros();
        handler.push_back(OneDisplayTick(form) - t0);
        const double took = ProcessCpuMicros() - t0;
        micros.push_back(took);
        state.SetIterationTime(took / 1e6);
        if (server0 >= 0) {
            // After a round trip the server has handled all the tick sent it.
            QGuiApplication::sync();
            server.push_back(XServerCpuMicros() - server0);
        }
    }
    std::sort(micros.begin(), micros.end());
    state.counters["min_us"] = micros.front();
    state.counters["median_us"] = micros[micros.size() / 2];
    state.counters["max_us"] = micros.back();
    state.counters["target_us"] = targetUs;
    state.counters["handler_median_us"] = Median(handler);
    if (!server.empty()) {
        state.counters["xserver_median_us"] = Median(server);
    }
}

void DisplayTickIdle(benchmark::State& state) {
    TimeDisplayTicks(state, false, 250);
}
void DisplayTickPolling(benchmark::State& state) {
    TimeDisplayTicks(state, true, 500);
}
BENCHMARK(DisplayTickIdle)->Iterations(50)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(DisplayTickPolling)->Iterations(50)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
