// The Debian package: built by scripts/package from this build tree, free of
// lintian errors, with its dependencies computed from the programs and the
// modules, installed into a throw-away root (never this machine) where the
// programs speak, and removed again without a trace.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/file_bytes.h"
#include "support/sound_file.h"
#include "support/temp_dir.h"

namespace vemora::testing {
namespace {

namespace fs = std::filesystem;
constexpr auto kBound = std::chrono::seconds(400);

ChildResult run(const std::string& program, const std::vector<std::string>& arguments,
                const std::map<std::string, std::string>& environment = {}, std::string input = {}) {
  return ChildProcess(program, arguments, environment, std::move(input)).finish(kBound);
}

// dpkg on a root of its own: an initialised admin folder, dependencies not
// there, maintainer scripts not run inside the root. Outside the machine's
// root user, fakeroot stands in.
ChildResult dpkg(const fs::path& root, std::vector<std::string> arguments) {
  std::vector<std::string> command{"--root=" + root.string(), "--log=" + (root / "var/log/dpkg.log").string(),
                                   "--force-depends", "--force-script-chrootless"};
  command.insert(command.end(), arguments.begin(), arguments.end());
  if (::geteuid() == 0) return run("dpkg", command);
  command.insert(command.begin(), {"dpkg", "--force-not-root"});
  return run("fakeroot", command);
}

std::string field(const std::string& deb, const std::string& name) {
  std::string value = run("dpkg-deb", {"--field", deb, name}).out;
  while (!value.empty() && value.back() == '\n') value.pop_back();
  return value;
}

// Checks the built package: its name, contents, conffiles, dependencies and description.
void checkPackage(const std::string& deb, const ChildResult& built) {
  EXPECT_EQ(fs::path(deb).filename(), "vemora_" VEMORA_VERSION "_amd64.deb");
  // scripts/package fails on a lintian error; none is even reported.
  EXPECT_EQ(built.out.find("\nE: "), std::string::npos) << built.out;
  EXPECT_EQ(built.out.find("E: vemora"), std::string::npos) << built.out;

  const std::string contents = run("dpkg-deb", {"--contents", deb}).out;
  for (const char* path :
       {"./usr/bin/vemora", "./usr/bin/vemora-say", "./usr/bin/vemora-serve",
        "./usr/lib/speech-dispatcher-modules/sd_vemora", "./etc/speech-dispatcher/modules/vemora.conf",
        "/vemora/libvemora-speech.so", "/vemora/libvemora-audio.so", "/vemora/vemora-synth",
        "./usr/share/applications/vemora.desktop", "./usr/share/icons/hicolor/scalable/apps/vemora.svg",
        "./usr/share/metainfo/vemora.metainfo.xml", "./usr/share/man/man1/vemora.1.gz",
        "./usr/share/man/man1/vemora-say.1.gz", "./usr/share/man/man1/vemora-serve.1.gz",
        "./usr/share/bash-completion/completions/vemora-say", "./usr/share/zsh/vendor-completions/_vemora-say",
        "./usr/share/doc/vemora/copyright", "./usr/share/doc/vemora/changelog.gz"}) {
    EXPECT_NE(contents.find(path), std::string::npos) << path << " is missing:\n" << contents;
  }
  EXPECT_EQ(run("dpkg-deb", {"--info", deb, "conffiles"}).out, "/etc/speech-dispatcher/modules/vemora.conf\n");

  // Only the modules link these: the dependencies were computed from them too.
  const std::string depends = field(deb, "Depends");
  for (const char* package : {"libespeak-ng1", "libsdl2-2.0-0", "libsoxr0", "libcurl4", "libqt6widgets6",
                              "espeak-ng-data", "qt6-translations-l10n"}) {
    EXPECT_NE(depends.find(package), std::string::npos) << package << " not in: " << depends;
  }
  // An extended description, not just the summary.
  const std::string description = field(deb, "Description");
  EXPECT_GT(std::count(description.begin(), description.end(), '\n'), 3) << description;
}

// Installs `deb` into a throw-away root, lets the programs speak from there,
// and purges it.
void installSpeakAndRemove(const std::string& deb) {
  TempDir scratch;
  const fs::path root = scratch / "root";
  for (const char* sub : {"var/lib/dpkg/info", "var/lib/dpkg/updates", "var/lib/dpkg/triggers", "var/log"}) {
    fs::create_directories(root / sub);
  }
  std::ofstream(root / "var/lib/dpkg/status").close();
  std::ofstream(root / "var/lib/dpkg/available").close();

  const ChildResult installed = dpkg(root, {"--install", deb});
  ASSERT_EQ(installed.exitStatus, 0) << installed.out << installed.err;
  EXPECT_NE(run("dpkg-query", {"--root=" + root.string(), "-W", "-f=${Status}", "vemora"}).out.find("install ok installed"),
            std::string::npos);

  // The installed programs, run from the root, with a home of their own.
  fs::create_directories(scratch / "home");
  fs::create_directories(scratch / "run");
  fs::permissions(scratch / "run", fs::perms::owner_all, fs::perm_options::replace);
  const std::map<std::string, std::string> environment{{"HOME", (scratch / "home").string()},
                                                       {"XDG_RUNTIME_DIR", (scratch / "run").string()}};
  const fs::path wav = scratch / "speech.wav";
  const ChildResult said =
      run((root / "usr/bin/vemora-say").string(), {"-o", wav.string(), "--", "你好。今年的利率是12.5%。"}, environment);
  ASSERT_EQ(said.exitStatus, 0) << said.err;
  const SoundFile sound = readSound(wav);
  EXPECT_EQ(sound.info.samplerate, 16000);
  EXPECT_GT(sound.samples.size(), 16000u);
  EXPECT_GT(sound.peak, 3000);

  const ChildResult module = run((root / "usr/lib/speech-dispatcher-modules/sd_vemora").string(),
                                 {(root / "etc/speech-dispatcher/modules/vemora.conf").string()}, environment,
                                 "INIT\nLIST VOICES yue\nQUIT\n");
  EXPECT_EQ(module.exitStatus, 0) << module.err;
  EXPECT_EQ(module.out, "299-Vemora: Chinese-first speech, seventeen voices\n299 OK LOADED SUCCESSFULLY\n"
                        "200-xiaomei\tyue\tnone\n200-dalong\tyue\tnone\n200 OK VOICE LIST SENT\n210 OK QUIT\n");
  EXPECT_EQ(run((root / "usr/bin/vemora-serve").string(), {"--help"}, environment).exitStatus, 0);

  const ChildResult purged = dpkg(root, {"--purge", "vemora"});
  ASSERT_EQ(purged.exitStatus, 0) << purged.out << purged.err;
  // Nothing of the package is left but empty folders.
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_directory()) continue;
    const std::string path = entry.path().string();
    EXPECT_NE(path.find("/var/"), std::string::npos) << path << " is left after purge";
  }
}

TEST(DebianPackage, BuiltWithoutLintianErrorsInstalledSpeaksAndRemoved) {
  TempDir folder;
  const ChildResult built = run(VEMORA_SOURCE_DIR "/scripts/package",
                                {"--no-build", "--output", (folder / "out").string(), VEMORA_BUILD_DIR});
  ASSERT_EQ(built.exitStatus, 0) << built.out << built.err;
  std::string deb = built.out.substr(0, built.out.find_last_not_of('\n') + 1);
  deb = deb.substr(deb.find_last_of('\n') + 1);
  ASSERT_TRUE(fs::exists(deb)) << built.out;
  checkPackage(deb, built);
  installSpeakAndRemove(deb);
}

}  // namespace
}  // namespace vemora::testing
