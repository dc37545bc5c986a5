// The benchmarks' entry: a Qt application object for the controller and the
// settings interface, and a clean environment so that detection is the real
// one unless a benchmark points it at a folder of its own.
#include <QCoreApplication>
#include <benchmark/benchmark.h>

#include "util/config.h"

int main(int argc, char** argv) {
    qunsetenv(lumen::SIMULATED_VOLUME_VARIABLE.data());
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
