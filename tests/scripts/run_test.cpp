// The bootstrap `./run` on a machine as bare as a fresh Debian: a PATH with
// no make and no sudo, the package tools replaced by stand-ins that write
// down what they were asked to do.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

struct Machine {
    const char* name;
    int uid;
    bool sudo;
    bool packagesInstalled;
};

class BareMachine : public ::testing::Test {
  protected:
    void Prepare(const Machine& m) {
        bin = fs::path(tmp.path()) / "bin";
        fs::create_directories(bin);
        log = tmp.File("log.txt");
        // What every script needs from the system, and nothing more.
        for (const char* tool : {"bash", "env", "grep"}) {
            // Looked up on the test's own PATH and linked by full path. A tool that isn't found is
            // a fatal failure inside SetUp, so googletest skips the test body.
            std::string real = Which(tool);
            ASSERT_FALSE(real.empty()) << tool;
            fs::create_symlink(real, bin / tool);
        }
        Stub("id", "echo " + std::to_string(m.uid));
        // Gives the same answer whatever package is asked about, so a machine has all of them or
        // none.
        Stub("dpkg-query", m.packagesInstalled ? "echo 'install ok installed'" : "exit 1");
        // Installing puts make on the PATH, as the real package would.
        Stub("apt-get",
             "echo \"apt-get DEBIAN_FRONTEND=$DEBIAN_FRONTEND $*\" >> '" + log +
                 "'\ncase \"$1\" in install) printf '#!/bin/sh\\necho \"make $*\" >> \"" + log +
                 "\"\\n' > '" + (bin / "make").string() + "'; /bin/chmod +x '" +
                 (bin / "make").string() + "';; esac");
        if (m.packagesInstalled) Stub("make", "echo \"make $*\" >> '" + log + "'");
        // Logs its arguments and then runs them, so one call through sudo leaves two lines: its
        // own and that of `apt-get`.
        if (m.sudo) Stub("sudo", "echo \"sudo $*\" >> '" + log + "'\nexec \"$@\"");
    }

  public:
    // Returns the path without its newline, or an empty string when the tool isn't found.
    static std::string Which(const std::string& tool) {
        std::string out = Capture("command -v " + tool);
        while (!out.empty() && out.back() == '\n') out.pop_back();
        return out;
    }

    // Collects standard output only. A command that can't be started gives an empty string, just
    // like one that prints nothing. Lines longer than the buffer arrive in pieces and are joined
    // again.
    static std::string Capture(const std::string& cmd) {
        std::string out;
        FILE* p = popen(cmd.c_str(), "r");
        if (!p) return out;
        std::array<char, 512> buf{};
        while (fgets(buf.data(), int(buf.size()), p)) out += buf.data();
        pclose(p);
        return out;
    }

  protected:
    // The name must not be one of the linked tools: writing to bash, env or grep here would follow
    // the link to the real program.
    void Stub(const std::string& name, const std::string& body) {
        fs::path p = bin / name;
        std::ofstream(p) << "#!/bin/sh\n" << body << "\n";
        fs::permissions(p, fs::perms::owner_all);
    }

    // Runs ./run with only the stand-ins on the PATH; returns its exit status.
    int RunScript(const std::string& args, std::string& err) {
        // `env -i` clears the environment, so a DEBIAN_FRONTEND seen in the log was set by the
        // script itself and not inherited from whoever runs the tests.
        std::string errFile = tmp.File("err.txt");
        std::string cmd = "env -i HOME='" + tmp.path() + "' PATH='" + bin.string() + "' '" +
                          Which("bash") + "' '" + SKARNEL_SOURCE_DIR + "/run' " + args + " 2>'" +
                          errFile + "' >/dev/null";
        int status = std::system(cmd.c_str());
        std::ifstream in(errFile);
        err.assign(std::istreambuf_iterator<char>(in), {});
        // The value from std::system is a wait status, not an exit code. Anything but a normal
        // exit becomes -1, which no exit code can equal.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string Log() const {
        std::ifstream in(log);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    testing_support::TempDir tmp;
    fs::path bin;
    std::string log;
};

class Bootstrap : public BareMachine, public ::testing::WithParamInterface<Machine> {
  protected:
    void SetUp() override { Prepare(GetParam()); }
};

TEST_P(Bootstrap, InstallsWhatIsMissingThenCallsMake) {
    const Machine& m = GetParam();
    std::string err;
    int rc = RunScript("play", err);
    // From here on log is the text of the log and hides the member of that name, which is its
    // path.
    const std::string log = Log();
    if (m.packagesInstalled) {
        EXPECT_EQ(rc, 0) << err;
        EXPECT_EQ(log, "make play\n") << "nothing to install: straight to the Makefile";
        return;
    }
    if (m.uid != 0 && !m.sudo) {
        EXPECT_NE(rc, 0);
        EXPECT_EQ(log, "") << "nothing may run without root";
        // One line, and it says what to run as root.
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_NE(err.find("run as root: apt-get update && apt-get install -y"), std::string::npos)
            << err;
        EXPECT_NE(err.find("build-essential"), std::string::npos)
            << "make and the compiler come with it";
        return;
    }
    EXPECT_EQ(rc, 0) << err;
    // With sudo the variable has to be set by an `env` behind it, since sudo commonly resets the
    // environment. For root the string stays empty and the sudo check is skipped.
    const std::string via = m.uid == 0 ? "" : "sudo env DEBIAN_FRONTEND=noninteractive apt-get ";
    EXPECT_NE(log.find("apt-get DEBIAN_FRONTEND=noninteractive update"), std::string::npos) << log;
    EXPECT_NE(log.find("apt-get DEBIAN_FRONTEND=noninteractive install -y --no-install-recommends "
                       "build-essential"),
              std::string::npos)
        << log;
    if (!via.empty()) {
        EXPECT_NE(log.find(via + "update"), std::string::npos) << log;
    }
    // Cuts the log from its last make line to the end, so anything logged after it fails the
    // comparison. With no such line rfind gives npos, adding 1 wraps to 0, and the whole log is
    // compared and shown.
    EXPECT_EQ(log.substr(log.rfind("\nmake ") + 1), "make play\n")
        << "the Makefile's target comes last";
}

INSTANTIATE_TEST_SUITE_P(Machines, Bootstrap,
                         ::testing::Values(Machine{"Root", 0, false, false},
                                           Machine{"UserWithSudo", 1000, true, false},
                                           Machine{"UserWithoutSudo", 1000, false, false},
                                           Machine{"EverythingThere", 1000, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Each command installs the package groups it needs and no more: a player
// gets no test frameworks.
struct GroupCase {
    const char* target;
    std::vector<std::string> installed;
    std::vector<std::string> notInstalled;
};

class BootstrapGroups : public BareMachine, public ::testing::WithParamInterface<GroupCase> {
  protected:
    // Root with nothing installed, so that each package the target needs has to show up in the
    // install line.
    void SetUp() override { Prepare(Machine{"Root", 0, false, false}); }
};

TEST_P(BootstrapGroups, InstallsOnlyTheGroupsItsTargetNeeds) {
    const GroupCase& c = GetParam();
    std::string err;
    ASSERT_EQ(RunScript(c.target, err), 0) << err;
    const std::string log = Log();
    const size_t at = log.find(" install -y ");
    ASSERT_NE(at, std::string::npos) << log;
    // One line of the log from " install -y " on, with a space added so that the last package also
    // stands between two spaces. Searching for " curl " then can't match a longer name such as
    // libcurl-dev.
    const std::string line = log.substr(at, log.find('\n', at) - at) + " ";
    for (const auto& p : c.installed) EXPECT_NE(line.find(" " + p + " "), std::string::npos) << p;
    for (const auto& p : c.notInstalled)
        EXPECT_EQ(line.find(" " + p + " "), std::string::npos) << p;
    EXPECT_EQ(log.substr(log.rfind("\nmake ") + 1), std::string("make ") + c.target + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Targets, BootstrapGroups,
    ::testing::Values(GroupCase{"play",
                                {"build-essential", "libsdl2-dev", "libboost1.74-dev", "curl"},
                                {"libgtest-dev", "libbenchmark-dev", "postgresql-15", "xvfb",
                                 "emscripten", "chromium"}},
                      GroupCase{"test",
                                {"build-essential", "libsdl2-dev", "libboost1.74-dev",
                                 "libgtest-dev", "libbenchmark-dev", "clang-format",
                                 "postgresql-15", "xvfb", "emscripten", "chromium"},
                                {}}),
    [](const auto& info) { return std::string(info.param.target); });

TEST(InstallDeps, AnUnknownGroupIsRefusedBeforeAnythingIsInstalled) {
    // With a PATH that leads nowhere, the 64 has to come from the script's own look at its
    // arguments. The misspelt group stands second, so the whole list must be checked first.
    std::string cmd = "env PATH=/nonexistent '";
    cmd += BareMachine::Which("bash");
    cmd += "' '" SKARNEL_SOURCE_DIR "/scripts/install-deps' game gmae >/dev/null 2>&1";
    int status = std::system(cmd.c_str());
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 64);
}

TEST(BootstrapArguments, AnythingButPlayOrTestIsRefused) {
    for (const char* args : {"", "build", "clean"}) {
        std::string cmd = "bash '";
        cmd += SKARNEL_SOURCE_DIR;
        cmd += "/run' ";
        cmd += args;
        cmd += " >/dev/null 2>&1";
        int status = std::system(cmd.c_str());
        EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 64) << args;
    }
}

}  // namespace
