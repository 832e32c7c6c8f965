// The main of every benchmark executable: runs the benchmarks as usual, then prints for
// each pair "<case>/kx" and "<case>/ref" the ratio of our code's time to the reference's.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

#include <unistd.h>

namespace {

class RatioReporter : public benchmark::ConsoleReporter {
public:
    using ConsoleReporter::ConsoleReporter;

    // With repetitions the median stands for the case, else the (last) run.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred)
                continue;
            const std::string name = run.run_name.str();
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                FMedians[name] = run.GetAdjustedRealTime();
            else if (run.run_type == Run::RT_Iteration)
                FTimes[name] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void PrintRatios() {
        for (const auto& [name, time] : FMedians)
            FTimes[name] = time;
        static const std::string kx = "/kx";
        for (const auto& [name, time] : FTimes) {
            if (name.size() <= kx.size() || name.compare(name.size() - kx.size(), kx.size(), kx) != 0)
                continue;
            const std::string base = name.substr(0, name.size() - kx.size());
            auto ref = FTimes.find(base + "/ref");
            if (ref == FTimes.end() || ref->second <= 0)
                continue;
            std::printf("ratio %s: kx/ref = %.2f\n", base.c_str(), time / ref->second);
        }
    }

private:
    std::map<std::string, double> FTimes;
    std::map<std::string, double> FMedians;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // Colour only on a terminal, as the library's own main decides by default.
    RatioReporter reporter(isatty(STDOUT_FILENO) ? RatioReporter::OO_Defaults : RatioReporter::OO_Tabular);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
