// The demo-content tool as setup.sh runs it: with --set-home it points the settings file, which
// the maker's other instruments share, at the home it wrote. Run as a user would, with its writes
// into the settings folder cut short as on a full disk by a preloaded shim.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <set>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace
{
std::string contentsOf (const std::string& path)
{
    std::ifstream in (path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::set<std::string> entriesOf (const std::string& folder)
{
    std::set<std::string> names;
    if (auto* dir = ::opendir (folder.c_str()))
    {
        while (auto* e = ::readdir (dir))
            if (std::strcmp (e->d_name, ".") != 0 && std::strcmp (e->d_name, "..") != 0)
                names.insert (e->d_name);
        ::closedir (dir);
    }
    return names;
}

struct ToolRun
{
    int status = -1; // the exit code, or -1 when the tool did not exit by itself
    std::string out, err;
};

// A private HOME with a settings file that holds another instrument's home and an older one of ours.
class DemoContentTool : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char name[] = "/tmp/democontent_XXXXXX";
        ASSERT_NE (::mkdtemp (name), nullptr);
        root = name;
        home = root + "/home";
        vorn = home + "/.config/Vorn/";
        settings = vorn + "SYNTHS.settings";
        ASSERT_EQ (std::system (("mkdir -p '" + vorn + "'").c_str()), 0);
        std::ofstream (settings, std::ios::binary) << earlier;
    }
    void TearDown() override { std::system (("rm -rf '" + root + "'").c_str()); }

    // democontent --home <root>/instrument --quick --set-home, with the environment given added.
    ToolRun run (const std::vector<std::string>& extraEnvironment)
    {
        std::vector<std::string> environment { "HOME=" + home };
        for (auto** e = environ; *e != nullptr; ++e)
            if (std::strncmp (*e, "HOME=", 5) != 0 && std::strncmp (*e, "XDG_CONFIG_HOME=", 16) != 0)
                environment.emplace_back (*e);
        environment.insert (environment.end(), extraEnvironment.begin(), extraEnvironment.end());
        std::vector<char*> envp;
        for (auto& e : environment)
            envp.push_back (e.data());
        envp.push_back (nullptr);

        const auto instrument = root + "/instrument";
        std::vector<std::string> args { ORRINVALE_DEMOCONTENT, "--home", instrument, "--quick", "--set-home" };
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back (a.data());
        argv.push_back (nullptr);

        const auto outFile = root + "/out.txt", errFile = root + "/err.txt";
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init (&files);
        posix_spawn_file_actions_addopen (&files, STDOUT_FILENO, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen (&files, STDERR_FILENO, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        pid_t pid = 0;
        ToolRun result;
        const int spawned = posix_spawn (&pid, argv[0], &files, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy (&files);
        EXPECT_EQ (spawned, 0) << std::strerror (spawned);
        int status = 0;
        if (spawned == 0 && ::waitpid (pid, &status, 0) == pid && WIFEXITED (status))
            result.status = WEXITSTATUS (status);
        result.out = contentsOf (outFile);
        result.err = contentsOf (errFile);
        return result;
    }

    const std::string earlier = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<PROPERTIES>\r\n"
                                "  <VALUE name=\"OtherSynthsHome\" val=\"/opt/vorn/Other Synths\"/>\r\n"
                                "  <VALUE name=\"HomePath64\" val=\"/opt/vorn/Earlier\"/>\r\n"
                                "</PROPERTIES>\r\n";
    std::string root, home, vorn, settings;
};
} // namespace

// Writes cut short after 100 bytes (where JUCE's stream took the short write for success and the
// tool said it had set the home): the tool exits non-zero saying why, and the settings file, with
// the other instrument's entry, stays byte for byte, with nothing left beside it.
TEST_F (DemoContentTool, SetHomeWithWritesCutShortKeepsTheSettingsFile)
{
    const auto failed =
        run ({ "LD_PRELOAD=" ORRINVALE_SHORT_WRITE_SHIM, "ORRINVALE_SHORT_WRITE_FOLDER=" + vorn, "ORRINVALE_SHORT_WRITE_BYTES=100" });
    EXPECT_EQ (failed.status, 1) << failed.out << failed.err;
    EXPECT_NE (failed.err.find ("error: cannot write " + settings + ": No space left on device"), std::string::npos) << failed.err;
    EXPECT_EQ (failed.out.find ("home setting:"), std::string::npos) << failed.out;
    EXPECT_EQ (contentsOf (settings), earlier);
    EXPECT_EQ (entriesOf (vorn), std::set<std::string> ({ "SYNTHS.settings" }));

    // With room on the disk the setting changes and the other entry stays.
    const auto done = run ({});
    EXPECT_EQ (done.status, 0) << done.out << done.err;
    EXPECT_NE (done.out.find ("home setting: " + settings + " -> " + root + "/instrument"), std::string::npos) << done.out;
    const auto now = contentsOf (settings);
    EXPECT_NE (now.find ("<VALUE name=\"OtherSynthsHome\" val=\"/opt/vorn/Other Synths\"/>"), std::string::npos) << now;
    EXPECT_NE (now.find ("<VALUE name=\"HomePath64\" val=\"" + root + "/instrument\"/>"), std::string::npos) << now;
    EXPECT_EQ (now.find ("Earlier"), std::string::npos) << now;
    EXPECT_EQ (entriesOf (vorn), std::set<std::string> ({ "SYNTHS.settings" }));
}
