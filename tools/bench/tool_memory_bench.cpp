// Peak memory of the tools on inputs made of the smallest pieces their
// formats allow, against the input's size: rrtool on result texts of
// minimal pages, fields and characters (the result text written back as
// well), quorrel-reg import on a registry text of blank lines. Each tool
// runs as a child process; what it holds is its peak resident size minus
// that of the same tool on a tiny input (the program and its libraries).
// Counters: held bytes, bytes per input byte (the target is at most 10)
// and, for rrtool, held bytes per page, field or character.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Peak resident bytes of a child running `args` with `env` added.
long peak_bytes(const std::vector<std::string>& args, const std::vector<std::string>& env) {
  const pid_t pid = fork();
  if (pid == 0) {
    for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
    if (std::freopen("/dev/null", "w", stdout) == nullptr || std::freopen("/dev/null", "w", stderr) == nullptr)
      _exit(126);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  rusage use {};
  if (pid < 0 || wait4(pid, &status, 0, &use) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return use.ru_maxrss * 1024L;
}

struct Scratch {
  std::filesystem::path dir;
  Scratch() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "quorrel-bench-XXXXXX").string();
    dir = mkdtemp(tmpl.data());
  }
  ~Scratch() { std::filesystem::remove_all(dir); }
  std::string write(const std::string& name, const std::string& text) const {
    const std::string path = (dir / name).string();
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
};

void report(benchmark::State& state, long big, long small, size_t input, const char* per, long count) {
  if (big < 0 || small < 0) {
    state.SkipWithError("the tool failed");
    return;
  }
  const double held = static_cast<double>(big > small ? big - small : 0);
  state.counters["held_bytes"] = held;
  state.counters["per_input_byte"] = held / static_cast<double>(input);
  if (per != nullptr) state.counters[per] = held / static_cast<double>(count);
}

// The smallest pieces of a result text, each repeated to about 6.6 MB:
// pages, or fields or characters inside one page (and field).
struct Shape {
  const char* unit;
  const char* around_before;
  const char* around_after;
  const char* per;  // the counter of held bytes per unit
};
const Shape kShapes[] = {
    {"<PAGE></PAGE>\n", "", "", "per_page"},
    {"<PAGE><CLASS LABEL=\"A\" SID=\"1\"></PAGE>\n", "", "", "per_page"},
    {"<FIELD NAME=\"a\" SEQ=1 TYPE=RECOG L=1></FIELD>\n", "<PAGE>\n", "</PAGE>\n", "per_field"},
    {"<CHAR></CHAR>\n", "<PAGE>\n<FIELD NAME=\"a\" SEQ=1 TYPE=RECOG L=1>\n", "</FIELD>\n</PAGE>\n", "per_char"},
};

std::string result_text(const Shape& shape, long units) {
  std::string t = "<DOCUMENT TYPE=OPALITH-PAGE SPEC=02.10>\n";
  t += shape.around_before;
  for (long i = 0; i < units; ++i) t += shape.unit;
  t += shape.around_after;
  return t;
}

void BM_RrtoolMinimalPages(benchmark::State& state) {
  const Shape& shape = kShapes[state.range(0)];
  const std::string unit = shape.unit;
  const long units = 6600000 / static_cast<long>(unit.size());  // about 6.6 MB
  Scratch s;
  const std::string big = s.write("big.txt", result_text(shape, units));
  const std::string tiny = s.write("tiny.txt", result_text(shape, 1));
  const std::string out = (s.dir / "out.txt").string();
  long b = 0, t = 0;
  for (auto _ : state) {
    t = peak_bytes({RRTOOL, "-q", "-o", out, tiny}, {});
    b = peak_bytes({RRTOOL, "-q", "-o", out, big}, {});
  }
  state.SetLabel(unit.substr(0, unit.size() - 1));
  report(state, b, t, std::filesystem::file_size(big), shape.per, units);
}
BENCHMARK(BM_RrtoolMinimalPages)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_RegImportBlankLines(benchmark::State& state) {
  Scratch s;
  const std::string head = "Windows Registry Editor Version 5.00\n";
  const std::string big = s.write("big.reg", head + std::string(10u << 20, '\n'));
  const std::string tiny = s.write("tiny.reg", head);
  const std::string env = "QUORREL_REGISTRY=" + (s.dir / "registry").string();
  long b = 0, t = 0;
  for (auto _ : state) {
    t = peak_bytes({QUORREL_REG, "import", tiny}, {env});
    b = peak_bytes({QUORREL_REG, "import", big}, {env});
  }
  report(state, b, t, std::filesystem::file_size(big), nullptr, 0);
}
BENCHMARK(BM_RegImportBlankLines)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
