// The run's endings before the image stage: opens, name lines, rule reading.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/bin_fixture.h"

namespace rulepaint::testing {
namespace {

// Runs the built binary on small config files and pins how a run ends when it stops at the names
// or the rules: the text printed, the exit status and what became of the files. The set-up leaves
// a 4 x 2 template, in.bmp, in the folder, and a test adds its config.txt and runs. Taken
// together, the cases fix the order of the stages: config.txt is opened, then the template, then
// the output, and the rules are read last.
class RunControlTest : public BinaryTest {
 protected:
  void SetUp() override {
    BinaryTest::SetUp();
    write_file("in.bmp", bmp_header(4, 2));
  }
};

TEST_F(RunControlTest, MissingConfigCreatesNothing) {
  RunResult r = run();
  EXPECT_EQ(r.out, "config.txt file open failed\n");
  EXPECT_EQ(r.status, 1);
  // A default-made directory_iterator is the end iterator, so the distance is the number of
  // entries in the folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 1);  // in.bmp only
}

TEST_F(RunControlTest, ConfigThatIsADirectory) {
  // On Linux a directory can be opened for reading and fails at the first read, so a successful
  // open alone does not prove a usable file. The ending must match that of a missing config.txt.
  std::filesystem::create_directory(path("config.txt"));
  RunResult r = run();
  EXPECT_EQ(r.out, "config.txt file open failed\n");
  EXPECT_EQ(r.status, 1);
}

TEST_F(RunControlTest, MissingTemplateLeavesOutputAlone) {
  // The old output is planted to show the order of the opens: had the output been opened for
  // writing before the template failed, its three bytes would be gone.
  write_file("out.bmp", "old");
  RunResult r = run_config("nothere.bmp\nout.bmp\nif:1\n");
  EXPECT_EQ(r.out, "file nothere.bmp open failed\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(read_file("out.bmp"), "old");
}

TEST_F(RunControlTest, TemplateOrOutputThatIsADirectory) {
  std::filesystem::create_directory(path("dir"));
  RunResult r = run_config("dir\nout.bmp\nif:1\n");
  EXPECT_EQ(r.out, "file dir open failed\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_FALSE(exists("out.bmp"));

  // The same directory is now the second name, so the template opens and the output is what fails.
  // The message has one form for both and tells them apart by the name alone.
  r = run_config("in.bmp\ndir\nif:1\n");
  EXPECT_EQ(r.out, "file dir open failed\n");
  EXPECT_EQ(r.status, 1);
}

TEST_F(RunControlTest, OutputInMissingFolder) {
  RunResult r = run_config("in.bmp\nno/such/out.bmp\nif:1\n");
  EXPECT_EQ(r.out, "file no/such/out.bmp open failed\n");
  EXPECT_EQ(r.status, 1);
}

// The empty name is printed as it stands, which is why the expected text has two blanks after
// "file".
TEST_F(RunControlTest, EmptyOrMissingNameLines) {
  struct Case {
    std::string config;
    std::string out;
  } cases[] = {
      {"\nout.bmp\nif:1\n", "file  open failed\n"},  // empty line 1
      {"", "file  open failed\n"},                   // file ends before line 1
      {"in.bmp\n", "file  open failed\n"},           // file ends before line 2
      {"in.bmp\x1a"
       "\nout.bmp\n",
       "file  open failed\n"},  // Ctrl-Z ends the file in line 1
  };
  for (const Case& c : cases) {
    RunResult r = run_config(c.config);
    EXPECT_EQ(r.out, c.out) << c.config;
    EXPECT_EQ(r.status, 1) << c.config;
    // In the first and last rows out.bmp does stand in the file, but on a line that is not reached
    // as the output's name.
    EXPECT_FALSE(exists("out.bmp"));
  }
}

// The output is opened, and so emptied, before the rules are read. A file without rules or with a
// faulty one therefore still costs the old output its contents.
TEST_F(RunControlTest, EndsBeforeTheImageWithAnEmptyOutput) {
  struct Case {
    std::string config;
    std::string out;
    std::string output_name;
  } cases[] = {
      {"in.bmp\nout.bmp\n", "no expression processed\n", "out.bmp"},
      // Line 2 as the last line without a LF keeps its whole name.
      {"in.bmp\nout.bmp", "no expression processed\n", "out.bmp"},
      {"in.bmp\r\nout.bmp\r\n# only comments\r\n\r\n", "no expression processed\n", "out.bmp"},
      {"in.bmp\nout.bmp\nif:1\nthen:1,2\n", "error found in line 4\n", "out.bmp"},
      {"in.bmp\nout.bmp\nif:1\r\nthen:1,2,\r3\n", "error found in line 4\n", "out.bmp"},
      // Blanks belong to a name.
      {"in.bmp\n out.bmp\t\n", "no expression processed\n", " out.bmp\t"},
  };
  for (const Case& c : cases) {
    // Old contents make the check for an empty file prove a truncation; without them a newly
    // created file would pass too.
    write_file(c.output_name, "old contents");
    RunResult r = run_config(c.config);
    EXPECT_EQ(r.out, c.out) << c.config;
    EXPECT_EQ(r.status, 1) << c.config;
    EXPECT_TRUE(exists(c.output_name)) << c.config;
    EXPECT_EQ(read_file(c.output_name), "") << c.config;
  }
}

TEST_F(RunControlTest, LongNameLinesSpillIntoTheNextLine) {
  // 99 characters are read; the rest of the line is read as the next line.
  const std::string name99 = std::string(95, 'a') + ".bmp";
  // The name is 95 + 4 = 99 characters, which fills one read exactly.
  write_file(name99, bmp_header(4, 2));
  // Both names stand on one line here: the first read takes 99 characters and the second goes on
  // with "out.bmp".
  RunResult r = run_config(name99 + "out.bmp\n");
  EXPECT_EQ(r.out, "no expression processed\n");
  EXPECT_TRUE(exists("out.bmp"));

  r = run_config(name99 + "\nout.bmp\n");
  EXPECT_EQ(r.out, "file  open failed\n");  // line 1's LF arrives as an empty line 2
  EXPECT_EQ(r.status, 1);
}

TEST_F(RunControlTest, OutputThatIsAnInputIsLeftAlone) {
  namespace fs = std::filesystem;
  fs::create_hard_link(path("in.bmp"), path("hard.bmp"));
  // A relative link target is resolved from the link's own folder, so the bare name is enough. The
  // link to config.txt dangles until the loop below writes that file.
  fs::create_symlink("in.bmp", path("soft.bmp"));
  fs::create_symlink("config.txt", path("rules-link"));
  struct Case {
    std::string config;
    std::string out;
  } cases[] = {
      {"in.bmp\nin.bmp\nif:1\n", "file in.bmp is also the template\n"},
      {"in.bmp\n./in.bmp\nif:1\n", "file ./in.bmp is also the template\n"},
      {"./in.bmp\nin.bmp\nif:1\n", "file in.bmp is also the template\n"},
      {"in.bmp\nhard.bmp\nif:1\n", "file hard.bmp is also the template\n"},
      {"soft.bmp\nhard.bmp\nif:1\n", "file hard.bmp is also the template\n"},
      {"in.bmp\nsoft.bmp\nif:1\n", "file soft.bmp is also the template\n"},
      {"in.bmp\nconfig.txt\nif:1\n", "file config.txt is also config.txt\n"},
      {"in.bmp\nrules-link\nif:1\n", "file rules-link is also config.txt\n"},
      {"in.bmp\nconfig.txt", "file config.txt is also config.txt\n"},
      // config.txt as the template too: it is named as config.txt.
      {"config.txt\n./config.txt\nif:1\n", "file ./config.txt is also config.txt\n"},
      // Before the rules are read, so before any fault in them.
      {"in.bmp\nin.bmp\nif:X\n", "file in.bmp is also the template\n"},
      {"in.bmp\nin.bmp\n", "file in.bmp is also the template\n"},
  };
  // The links give one file several names, so comparing the names as text would miss these rows;
  // what has to match is the file behind them.
  for (const Case& c : cases) {
    write_file("config.txt", c.config);
    // The snapshot is taken after config.txt is written and before the run, so a difference can
    // come only from the run itself.
    const auto before = contents();
    const RunResult r = run();
    EXPECT_EQ(r.out, c.out) << c.config;
    EXPECT_EQ(r.status, 1) << c.config;
    EXPECT_EQ(contents(), before) << c.config;
  }
}

TEST_F(RunControlTest, DevicesAreNeverComparedWithTheInputs) {
  RunResult r = run_config("/dev/zero\n/dev/zero\nif:1\n");
  EXPECT_EQ(r.out, "");  // 54 zero bytes: width 0, the header alone
  EXPECT_EQ(r.status, 0);
  // Reading /dev/null ends at once, so the run gets past the names and stops at the header instead
  // of reporting that the output is the template.
  r = run_config("/dev/null\n/dev/null\nif:1\n");
  EXPECT_EQ(r.out, "file /dev/null too short for a bitmap header\n");
  EXPECT_EQ(r.status, 1);
}

}  // namespace
}  // namespace rulepaint::testing
