// The console polling the simulated supply at Speed 200 for a minute (or
// VOLTIQ_POLL_SECONDS): the CPU share of one core this process used, and its
// peak resident memory. The supply runs as its own process (supply-sim), so
// only the console's side is counted. Targets: below 3 % and below 150 MB.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QStringList>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "data/data_moddul_ado.h"
#include "device/portix_binding.h"
#include "form_power_mian.h"
#include "program.h"
#include "qt_bridge.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

double CpuSeconds() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    const auto sec = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return sec(u.ru_utime) + sec(u.ru_stime);
}

double PeakRssMb() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024.0;
}

void PollAgainstSupplySim(benchmark::State& state) {
    const char* env = std::getenv("VOLTIQ_POLL_SECONDS");
    const int seconds = env != nullptr ? std::atoi(env) : 60;

    char tmpl[] = "/tmp/voltiq_poll_bench_XXXXXX";
    const fs::path dir = ::mkdtemp(tmpl);
    fs::create_directories(dir / "Table");
    fs::create_directories(dir / "ports");
    fs::copy_file(EMPTY_DATABASE, dir / "Table" / "orvane2020.sdb");
    std::ofstream(dir / "Config.ini") << "[Config]\nSpeed=200\nPort=Com1\nPower_Add=0\n";
    ::setenv("PORTIX_PORTS_DIR", (dir / "ports").c_str(), 1);

    const std::string link = (dir / "ports" / "COM1").string();
    const char* argv[] = {SUPPLY_SIM_PATH, "--link", link.c_str(), nullptr};
    pid_t sim = 0;
    if (::posix_spawn(&sim, SUPPLY_SIM_PATH, nullptr, nullptr, const_cast<char**>(argv), environ) !=
        0) {
        state.SkipWithError("supply-sim did not start");
        return;
    }
    while (!fs::is_symlink(link)) {
        ::usleep(10000);
    }

    SetProgramFolder(QString::fromStdString(dir.string()));
    SetPortDllPath(PORTIX_PATH);
    auto data = std::make_unique<TDataModdulADO>(QString::fromStdString(dir.string()));
    data->DataModuleCreate();
    DataModdulADO = data.get();
    auto form = std::make_unique<TFormPowerMian>(QStringList{QStringLiteral("voltiq")});
    form->show();
    bridge::WaitServingMessages(1500);
    form->btnRunClick();

    for (auto _ : state) {
        const double cpu0 = CpuSeconds();
        const auto t0 = std::chrono::steady_clock::now();
        bridge::WaitServingMessages(seconds * 1000);
        const double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.counters["cpu_percent"] = 100.0 * (CpuSeconds() - cpu0) / wall;
        state.SetIterationTime(wall);
    }
    state.counters["peak_rss_mb"] = PeakRssMb();
    state.counters["link_lost"] = form->LinkLost ? 1 : 0;

    form->close();
    form.reset();
    DataModdulADO = nullptr;
    data.reset();
    ::kill(sim, SIGTERM);
    ::waitpid(sim, nullptr, 0);
    fs::remove_all(dir);
}

BENCHMARK(PollAgainstSupplySim)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
