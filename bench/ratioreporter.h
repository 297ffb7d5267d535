#pragma once
// A console reporter that also prints, for every benchmark whose name holds `measured`,
// its time against the benchmark of the same name with `bare` in its place, run in the
// same process: the ratio says more than the times on a shared machine. With cpu, the
// ratio is of the CPU times (work done in-process, steadier under load). With a `fixed`
// tag, a measured run is also shown less the run of the same name with `fixed` in its place
// and no arguments (what costs the same at every size, such as making a window).
#include <benchmark/benchmark.h>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter(std::string measured, std::string bare, bool cpu = false, std::string fixed = {})
        : m_measured(std::move(measured)), m_bare(std::move(bare)), m_fixed(std::move(fixed)), m_cpu(cpu) {}

    // One more pair of names whose ratio is printed (without the fixed part).
    void alsoCompare(std::string measured, std::string bare) { m_more.emplace_back(std::move(measured), std::move(bare)); }

    void ReportRuns(const std::vector<Run> &runs) override {
        for (const Run &r : runs)
            if (r.run_type == Run::RT_Iteration && !r.error_occurred)
                m_ms[r.benchmark_name()] = m_cpu ? r.GetAdjustedCPUTime() : r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        for (const auto &[measured, bare] : m_more)
            for (const auto &[name, ms] : m_ms) {
                const auto at = name.find(measured);
                if (at == std::string::npos)
                    continue;
                std::string other = name;
                other.replace(at, measured.size(), bare);
                const auto it = m_ms.find(other);
                if (it != m_ms.end() && it->second > 0)
                    GetOutputStream() << "ratio " << name << " : " << other << " = " << ms / it->second << "\n";
            }
        for (const auto &[name, ms] : m_ms) {
            const auto at = name.find(m_measured);
            if (at == std::string::npos)
                continue;
            std::string bare = name;
            bare.replace(at, m_measured.size(), m_bare);
            const auto it = m_ms.find(bare);
            if (it == m_ms.end() || it->second <= 0)
                continue;
            GetOutputStream() << (m_cpu ? "ratio (CPU) " : "ratio ") << name << " : " << bare << " = " << ms / it->second << "\n";
            if (m_fixed.empty())
                continue;
            std::string fixed = name.substr(0, name.find('/'));
            fixed.replace(at, m_measured.size(), m_fixed);
            const auto f = m_ms.find(fixed);
            if (f != m_ms.end())
                GetOutputStream() << (m_cpu ? "ratio (CPU) " : "ratio ") << "(" << name << " - " << fixed << ") : " << bare
                                  << " = " << (ms - f->second) / it->second << "\n";
        }
    }

private:
    std::string m_measured, m_bare, m_fixed;
    bool m_cpu = false;
    std::map<std::string, double> m_ms;
    std::vector<std::pair<std::string, std::string>> m_more;
};
