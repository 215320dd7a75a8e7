// Runs one golden file against the `quorvel` program and compares the results.
//
// A golden file is a series of blocks; '#' lines and blank lines between blocks are
// ignored. A block is
//   $ COMMAND LINE          run by /bin/sh in the book's folder, `quorvel` on the PATH
//   expected standard output, line by line (may be empty)
//   [exit N]                the expected exit code; ends the block
//   ! TEXT                  optional: TEXT must appear in standard error
// Lines before the first block may set the environment: "%env NAME=VALUE", "%unset NAME".
// Every file starts on a fresh book (QUORVEL_FIN_DB in a new temporary folder, the
// administrator password "admin-pw" installed and given), time zone and locale pinned,
// and "today" frozen at 2026-06-15; $FIXTURES names tests/fixtures. The book's folder reads as
// $DIR in both outputs, and
// CRLF line ends of standard output as plain line ends.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Block {
    int line_no = 0;
    std::string command;
    std::string expected_out;
    int expected_exit = 0;
    std::vector<std::string> expected_err;
};

struct Golden {
    std::vector<std::pair<std::string, std::string>> env;
    std::vector<std::string> unset;
    std::vector<Block> blocks;
};

bool starts(const std::string& s, const char* p) { return s.rfind(p, 0) == 0; }

Golden parse(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot read " + path);
    Golden g;
    std::string line;
    int n = 0;
    Block* open = nullptr;  // the block whose output is being read
    while (std::getline(in, line)) {
        ++n;
        if (open) {
            if (starts(line, "[exit ") && line.back() == ']') {
                open->expected_exit = std::stoi(line.substr(6));
                open = nullptr;
            } else {
                open->expected_out += line + "\n";
            }
        } else if (starts(line, "$ ")) {
            g.blocks.push_back({n, line.substr(2), "", 0, {}});
            open = &g.blocks.back();
        } else if (starts(line, "! ") && !g.blocks.empty()) {
            g.blocks.back().expected_err.push_back(line.substr(2));
        } else if (starts(line, "%env ") && g.blocks.empty()) {
            auto eq = line.find('=');
            g.env.emplace_back(line.substr(5, eq - 5), line.substr(eq + 1));
        } else if (starts(line, "%unset ") && g.blocks.empty()) {
            g.unset.push_back(line.substr(7));
        } else if (!line.empty() && line[0] != '#') {
            throw std::runtime_error(path + ":" + std::to_string(n) + ": unexpected line: " + line);
        }
    }
    if (open) throw std::runtime_error(path + ": the last block has no [exit N] line");
    if (g.blocks.empty()) throw std::runtime_error(path + ": no command");
    return g;
}

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void prepare_environment(const Golden& g, const fs::path& dir, const fs::path& program) {
    std::string path = program.parent_path().string() + ":" + std::getenv("PATH");
    setenv("PATH", path.c_str(), 1);
    setenv("TZ", "Africa/Kampala", 1);
    setenv("LC_ALL", "C", 1);
    setenv("QUORVEL_FIN_DB", (dir / "finance.db").c_str(), 1);
    setenv("QUORVEL_FIN_ADMIN_PASSWORD", "admin-pw", 1);
    setenv("QUORVEL_FIN_PASSWORD", "admin-pw", 1);
    setenv("QUORVEL_TODAY", "2026-06-15", 1);
    for (const char* v : {"QUORVEL_FIN_ADMIN_PASSWORD_FILE", "QUORVEL_FIN_USER",
                          "QUORVEL_FIN_NEW_PASSWORD"})
        unsetenv(v);
    setenv("HOME", dir.c_str(), 1);
    // No session bus: the tests never reach the developer's own keyring.
    setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (dir / "no-bus").string()).c_str(), 1);
    for (const auto& [k, v] : g.env) setenv(k.c_str(), v.c_str(), 1);
    for (const auto& k : g.unset) unsetenv(k.c_str());
}

// CSV records end with CRLF; golden files hold plain lines.
std::string without_cr(std::string text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
    return out;
}

std::string with_dir_marker(std::string text, const fs::path& dir) {
    const std::string d = dir.string();
    for (auto at = text.find(d); at != std::string::npos; at = text.find(d, at + 4))
        text.replace(at, d.size(), "$DIR");
    return text;
}

// Runs the command in a new session, away from any terminal, so nothing can prompt;
// returns (exit code, stdout, stderr).
std::tuple<int, std::string, std::string> run(const std::string& command, const fs::path& dir) {
    fs::path script = dir / ".command.sh", err = dir / ".stderr";
    std::ofstream(script) << "cd '" << dir.string() << "' || exit 99\n" << command << "\n";
    std::string sh = "setsid -w /bin/sh '" + script.string() + "' 2>'" + err.string() + "' </dev/null";
    std::FILE* p = popen(sh.c_str(), "r");
    if (!p) throw std::runtime_error("popen failed");
    std::string out;
    char buf[4096];
    for (std::size_t k; (k = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, k);
    int status = pclose(p);
    int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return {code, without_cr(with_dir_marker(out, dir)), with_dir_marker(slurp(err), dir)};
}

bool check(const Block& b, const fs::path& dir, const std::string& file) {
    auto [code, out, err] = run(b.command, dir);
    bool ok = true;
    auto fail = [&](const std::string& what) {
        if (ok) std::cerr << file << ":" << b.line_no << ": $ " << b.command << "\n";
        ok = false;
        std::cerr << what << "\n";
    };
    if (out != b.expected_out)
        fail("--- expected stdout\n" + b.expected_out + "--- actual stdout\n" + out + "---");
    if (code != b.expected_exit)
        fail("exit code " + std::to_string(code) + ", expected " + std::to_string(b.expected_exit));
    for (const auto& e : b.expected_err)
        if (err.find(e) == std::string::npos) fail("stderr lacks: " + e);
    if (!ok) std::cerr << "--- stderr\n" << err << "---\n";
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: golden_runner QUORVEL GOLDEN-FILE\n";
        return 2;
    }
    try {
        fs::path program = fs::absolute(argv[1]);
        Golden g = parse(argv[2]);
        std::string templ = (fs::temp_directory_path() / "quorvel-cli-XXXXXX").string();
        if (!mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
        fs::path dir = templ;
        prepare_environment(g, dir, program);
        // the books of earlier versions, for the upgrade files
        setenv("FIXTURES", (fs::absolute(argv[2]).parent_path() / "../../fixtures").c_str(), 1);
        bool ok = true;
        for (const auto& b : g.blocks) ok = check(b, dir, argv[2]) && ok;
        std::error_code ec;
        if (ok) fs::remove_all(dir, ec);
        else std::cerr << "book folder kept: " << dir << "\n";
        return ok ? 0 : 1;
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 2;
    }
}
