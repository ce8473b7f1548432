// zelmfx as a user runs it: the response measurement against known filters,
// the SVG it draws, the effect configuration round trip and its check, the
// command line's errors, and the documentation's zelmfx page against the help.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <tinyxml2.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/TempDir.h"

// Runs the zelmfx program as a child process and checks its exit status, its two output streams
// and the files it leaves behind. Short commands go through a blocking runner that returns a
// Result. Runs that must be tuned or interrupted are started in the background, followed through
// their growing log and reaped with waitpid. The inputs (presets, XML, tones, scripts) are written
// into the fixture's temporary directory, and outputs are read back as text, CSV, SVG or WAV
// samples. Runs within one test reuse the same stdout and stderr files there, so a Result has to
// carry copies of their text.
extern char** environ;

namespace {

// The outcome of one finished run. The status stays -1 when the program could not be started or
// did not exit normally, for example when a signal ended it, so a crash cannot pass for exit
// status 0, 1 or 2.
struct Result {
    int status = -1;
    std::string out, err;
};

// Binary mode keeps the bytes as they are, which the byte-for-byte comparisons and the WAV parsing
// rely on. A file that cannot be opened gives an empty string, so a caller sees missing content
// and not an error.
std::string ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Replaces the whole file. The stream is a temporary, so it is flushed and closed at the end of
// the statement and a child started next sees the complete text.
void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Runs zelmfx with these arguments (and environment, by default this
// program's); standard output and error are kept.
Result Zelmfx(const std::vector<std::string>& args, const std::string& dir,
              const std::vector<std::string>* env = nullptr) {
    Result r;
    // Both names are fixed within the directory, so the next run in the same directory truncates
    // them. The text is therefore read into the Result before returning.
    const std::string out = dir + "/stdout", err = dir + "/stderr";
    std::vector<std::string> words{ZELMFX};
    words.insert(words.end(), args.begin(), args.end());
    // The vector holds raw pointers into the strings of words, so words must not grow or be
    // reassigned between here and the spawn. The null pointer after the last argument is the end
    // mark that posix_spawn needs.
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(&w[0]);
    argv.push_back(nullptr);
    // The child opens its descriptors 1 and 2 on files, not pipes, so it cannot block on a full
    // pipe while this process sits in waitpid.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // posix_spawn wants pointers to non-const characters, so the caller's strings are copied
    // before their addresses are taken. Without an env argument the copy stays empty and environ
    // is passed instead.
    std::vector<std::string> envCopy = env != nullptr ? *env : std::vector<std::string>();
    std::vector<char*> envp;
    for (std::string& e : envCopy)
        envp.push_back(&e[0]);
    envp.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, ZELMFX, &actions, nullptr, argv.data(),
                    env != nullptr ? envp.data() : environ) == 0) {
        int status = 0;
        // Only a normal exit sets the status. WEXITSTATUS has no meaning for a child ended by a
        // signal, hence the WIFEXITED test before it.
        if (waitpid(pid, &status, 0) == pid && WIFEXITED(status))
            r.status = WEXITSTATUS(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    r.out = ReadFile(out);
    r.err = ReadFile(err);
    return r;
}

// The CSV of zelmfx response: frequency, then the columns in order.
std::vector<std::vector<double>> ReadCsv(const std::string& path) {
    // Rows are kept as wide as the line that made them, so a caller must check the width before it
    // indexes a column. A cell that is not a number makes std::stod throw, which fails the running
    // test.
    std::vector<std::vector<double>> rows;
    std::istringstream in(ReadFile(path));
    std::string line;
    std::getline(in, line);  // header
    while (std::getline(in, line)) {
        std::vector<double> row;
        std::istringstream cells(line);
        std::string cell;
        while (std::getline(cells, cell, ','))
            row.push_back(std::stod(cell));
        rows.push_back(row);
    }
    return rows;
}

// The reference engine's peaking band, evaluated on the unit circle.
double PeakingDb(double f, double rate, double f0, double gainDb, double q) {
    const double pi = 3.14159265358979323846;
    // The gain is divided by 40, not 20, because a enters twice: at the centre frequency the ratio
    // below comes down to a squared. For 6 dB, a is 10^0.15 = 1.4125 and a squared is 1.995, which
    // is 6 dB again.
    const double a = std::pow(10.0, gainDb / 40), w0 = 2 * pi * f0 / rate;
    const double alpha = std::sin(w0) / (2 * q), c = std::cos(w0);
    // z1 is a delay of one sample at frequency f and z2 one of two samples. The coefficients are
    // not divided by the leading one, since a common factor cancels in num / den.
    const std::complex<double> z1 = std::polar(1.0, -2 * pi * f / rate), z2 = z1 * z1;
    const std::complex<double> num = (1 + alpha * a) - 2 * c * z1 + (1 - alpha * a) * z2;
    const std::complex<double> den = (1 + alpha / a) - 2 * c * z1 + (1 - alpha / a) * z2;
    return 20 * std::log10(std::abs(num / den));
}

// The first match of pattern in text (empty when none).
std::smatch FirstMatch(const std::string& text, const char* pattern) {
    // The match holds iterators into text, not copies, so the string passed in must outlive the
    // result. Callers pass a named string and never the temporary that ReadFile returns.
    std::smatch m;
    std::regex_search(text, m, std::regex(pattern));
    return m;
}

// The fixture is built anew for each test, so tests do not see each other's files. Within one test
// the same name means the same file, and later writes replace earlier ones.
class ZelmfxTest : public ::testing::Test {
  protected:
    // A fatal failure in SetUp keeps the test body from running, so no test goes on to write under
    // a directory that was not made.
    void SetUp() override { ASSERT_TRUE(m_dir.Ok()); }
    std::string Path(const std::string& name) const { return m_dir.Path() + "/" + name; }
    Result Zelmfx(const std::vector<std::string>& args,
                  const std::vector<std::string>* env = nullptr) const {
        // The leading colons choose the free function. Without them the name would find this
        // member itself, whose parameters are different.
        return ::Zelmfx(args, m_dir.Path(), env);
    }
    // A preset file whose music pair on the speaker has one peaking band
    // (1 kHz, +6 dB, Q 1.4) and nothing else.
    std::string PeakingPresets() const {
        // The preset source is compiled by zelmfx itself, so a test that uses this file also
        // depends on the preset command working.
        WriteFile(Path("peak.json"), R"({"presets": [{"om": 1, "sm": 2, "name": "peak",
            "parameters": {"0x0100": 1, "0x0101": 1000, "0x0102": 6.0, "0x0103": 1.4,
                           "0x0200": 0}}]})");
        const Result r = Zelmfx({"preset", "compile", Path("peak.json"), "-o", Path("peak.zps")});
        // EXPECT and not ASSERT, because an ASSERT returns without a value and so does not compile
        // in a function that returns a string. The path is returned even when the compile failed,
        // and the caller then fails on its own checks as well.
        EXPECT_EQ(r.status, 0) << r.err;
        return Path("peak.zps");
    }

    zelmtest::TempDir m_dir{"zelmfx_test"};
};

// Measures two states in one run and compares both columns with known answers: the first with the
// peaking formula, the second with a flat 0 dB line.
TEST_F(ZelmfxTest, ResponseMatchesKnownFiltersAndFlatPassThrough) {
    const std::string presets = PeakingPresets();
    const Result r =
        Zelmfx({"response", ZELM_EFFECT_LIBRARY, "--presets", presets, "--state", "peak: om=1 sm=2",
                "--state", "flat: presets=/nonexistent/none.zps", "--csv", Path("r.csv")});
    // The second state's preset load is refused (no file): the effect then
    // runs on the engine's defaults, which copy bit-exactly.
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    const auto rows = ReadCsv(Path("r.csv"));
    ASSERT_GT(rows.size(), 400u);
    // Counts the rows that were really compared. Without it, a CSV whose frequencies all fell
    // outside the range below would pass with nothing checked.
    size_t checked = 0;
    for (const auto& row : rows) {
        ASSERT_EQ(row.size(), 3u);
        // Only 30 Hz to 16 kHz is compared. Rows outside it may be present in the file but are not
        // held to the tolerances.
        if (row[0] < 30 || row[0] > 16000)
            continue;
        ++checked;
        // Column 0 is the frequency, and the states follow in the order of their --state options.
        // The filter is allowed 0.1 dB from the formula, while the pass-through is held to 0.01
        // dB.
        EXPECT_NEAR(row[1], PeakingDb(row[0], 48000, 1000, 6.0, 1.4), 0.1) << row[0] << " Hz";
        EXPECT_NEAR(row[2], 0.0, 0.01) << row[0] << " Hz";
    }
    EXPECT_GT(checked, 400u);
}

// A state whose curve is not what it says is warned about on standard
// error: no preset applied, a mode command refused, a limiter acting during
// the sweep. Standard output holds the CSV alone.
TEST_F(ZelmfxTest, ResponseWarnsWhatTheCurveIsAndKeepsStandardOutputForTheCsv) {
    // The args are appended to a common response command. The last case has no warning expected,
    // which shows that a state with a preset and accepted commands at the default level stays
    // quiet.
    struct Case {
        std::vector<std::string> args;
        const char* warning;  // nullptr: none at all
    } cases[] = {
        {{"--state", "a:"}, "state \"a\": no preset is applied"},
        {{"--presets", ZELM_DEMO_PRESET_FILE, "--state", "a: om=9 sm=2"},
         "state \"a\": its om= command was refused"},
        {{"--presets", ZELM_DEMO_PRESET_FILE, "--state", "a: om=1 sm=2", "--level", "0"},
         "state \"a\": the engine's gain reduction reached"},
        {{"--presets", ZELM_DEMO_PRESET_FILE, "--state", "a: om=1 sm=2"}, nullptr},
    };
    for (const Case& c : cases) {
        // No --csv or --svg is given here, so the CSV goes to standard output, which is the stream
        // whose purity is checked further down.
        std::vector<std::string> args{"response", ZELM_EFFECT_LIBRARY, "--seconds", "1"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Result r = Zelmfx(args);
        // Only labels the failure messages, by the last argument of the case.
        const std::string line = c.args.back();
        EXPECT_LE(r.status, 1) << line << r.err;
        if (c.warning != nullptr)
            EXPECT_NE(r.err.find(c.warning), std::string::npos) << line << "\n" << r.err;
        else
            EXPECT_EQ(r.err.find("warning:"), std::string::npos) << line << "\n" << r.err;
        std::istringstream out(r.out);
        std::string row;
        ASSERT_TRUE(std::getline(out, row));
        // The header must be the very first line, so a message printed ahead of the CSV fails
        // here, and one printed among the rows fails the pattern in the loop.
        EXPECT_EQ(row, "frequency_hz,a dB");
        size_t rows = 0;
        while (std::getline(out, row)) {
            ++rows;
            // regex_match needs the whole row to fit: an unsigned frequency, a comma and a level
            // with an optional minus sign. A third column, an exponent or a word such as nan is
            // rejected.
            EXPECT_TRUE(std::regex_match(row, std::regex("[0-9.]+,-?[0-9.]+"))) << row;
        }
        EXPECT_GT(rows, 400u);
    }
    // linklaw's CSV on standard output, its summary on standard error.
    const Result laws = Zelmfx({"linklaw", ZELM_DEMO_PRESET_FILE});
    ASSERT_EQ(laws.status, 0) << laws.err;
    // rfind with start position 0 can only match at the beginning, so a result of 0 means that the
    // output starts with this header.
    EXPECT_EQ(laws.out.rfind("master_value,", 0), 0u) << laws.out;
    EXPECT_EQ(laws.out.find("points, master"), std::string::npos) << laws.out;
    EXPECT_NE(laws.err.find("points, master"), std::string::npos) << laws.err;
    // Its plot's axis names the parameter the curves drive.
    ASSERT_EQ(Zelmfx({"linklaw", ZELM_DEMO_PRESET_FILE, "--svg", Path("l.svg")}).status, 0);
    EXPECT_NE(ReadFile(Path("l.svg")).find(">parameter 0x0102 (target value)<"), std::string::npos);
}

// Draws the same two states three times with different options and counts the paths by their
// class. --diff adds a third curve to the two states, while --phase leaves the curves at two and
// adds a phase path for either state.
TEST_F(ZelmfxTest, ResponseSvgHasOnePathPerState) {
    const std::string presets = PeakingPresets();
    struct Case {
        // Added after the common arguments. The labels a and b that --diff names are those of the
        // two --state options below.
        std::vector<std::string> extra;
        int curves, phases;
    } cases[] = {{{}, 2, 0}, {{"--diff", "a", "b"}, 3, 0}, {{"--phase", "--smooth", "3"}, 2, 2}};
    for (const Case& c : cases) {
        std::vector<std::string> args{"response",  ZELM_EFFECT_LIBRARY,
                                      "--presets", presets,
                                      "--seconds", "1",
                                      "--state",   "a: om=1 sm=2",
                                      "--state",   "b: om=1 sm=2 set=0x0102=-3",
                                      "--svg",     Path("r.svg")};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const Result r = Zelmfx(args);
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        tinyxml2::XMLDocument doc;
        ASSERT_EQ(doc.LoadFile(Path("r.svg").c_str()), tinyxml2::XML_SUCCESS) << doc.ErrorStr();
        ASSERT_STREQ(doc.RootElement()->Name(), "svg");
        int curves = 0, phases = 0;
        std::vector<std::string> labels;
        // An explicit stack walks the whole tree, so paths are counted at whatever depth the
        // drawing nests them. The order of the visit does not matter, since only counts and
        // membership are checked.
        std::vector<const tinyxml2::XMLElement*> stack{doc.RootElement()};
        while (!stack.empty()) {
            const tinyxml2::XMLElement* e = stack.back();
            stack.pop_back();
            for (auto* k = e->FirstChildElement(); k != nullptr; k = k->NextSiblingElement())
                stack.push_back(k);
            const char* cls = e->Attribute("class");
            // Paths without a class are skipped before cls is used below, because a std::string
            // cannot be built from a null pointer.
            if (std::string(e->Name()) != "path" || cls == nullptr)
                continue;
            curves += std::string(cls) == "curve";
            phases += std::string(cls) == "phase";
            if (std::string(cls) == "curve")
                labels.push_back(e->Attribute("data-label"));
            // A space and an L in the path data is at least one line segment, so a path that only
            // moves to a point and draws nothing fails.
            EXPECT_NE(std::string(e->Attribute("d")).find(" L"), std::string::npos);
        }
        EXPECT_EQ(curves, c.curves);
        EXPECT_EQ(phases, c.phases);
        // The legend stands beside the plot area, not over its curves, and
        // the range's ends are labelled.
        const std::string svg = ReadFile(Path("r.svg"));
        // Group 1 is the left edge and group 2 the width, and their sum is the right edge that the
        // legend must not cross. The pattern fixes the order of the attributes, so reordering them
        // in the drawing needs a change here. Both matches point into svg, which has to stay alive
        // with them.
        const std::smatch frame = FirstMatch(
            svg, "<rect class=\"frame\" x=\"([0-9.]+)\" y=\"[0-9.]+\" width=\"([0-9.]+)\"");
        const std::smatch legend = FirstMatch(svg, "<rect class=\"legend\" x=\"([0-9.]+)\"");
        ASSERT_FALSE(frame.empty());
        ASSERT_FALSE(legend.empty());
        EXPECT_GE(std::stod(legend[1]), std::stod(frame[1]) + std::stod(frame[2]));
        for (const char* end : {">20</text>", ">20k</text>"})
            EXPECT_NE(svg.find(end), std::string::npos) << end;
        EXPECT_NE(std::find(labels.begin(), labels.end(), "b"), labels.end());
        // The states' descriptions are in the title.
        EXPECT_NE(ReadFile(Path("r.svg")).find("b: om=1 sm=2 set=0x0102=-3"), std::string::npos);
    }
}

// Generates the configuration, checks that the check accepts it, then breaks it in one way at a
// time and expects the fault to be named. The typed AIDL form goes through the same steps
// afterwards.
TEST_F(ZelmfxTest, EffectsXmlRoundTripAndFaults) {
    const Result gen = Zelmfx({"describe", ZELM_EFFECT_LIBRARY, "--effects-xml"});
    ASSERT_EQ(gen.status, 0) << gen.err;
    // The unmodified text is the base for the altered ones below, so one change does not carry
    // over into the next case.
    const std::string good = gen.out;
    WriteFile(Path("audio_effects.xml"), good);
    const Result ok = Zelmfx({"describe", ZELM_EFFECT_LIBRARY, "--host-check", "--effects-xml",
                              Path("audio_effects.xml")});
    EXPECT_EQ(ok.status, 0) << ok.out;
    EXPECT_EQ(ok.out.find("FAULT"), std::string::npos) << ok.out;
    EXPECT_NE(ok.out.find("verdict: a device would load everything"), std::string::npos);

    // Returns a changed copy with only the first occurrence replaced. When the text to replace is
    // gone, for instance because the generator's layout changed, the failure is recorded here and
    // the unchanged text is returned.
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = good;
        const size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return at == std::string::npos ? text : text.replace(at, from.size(), to);
    };
    // This attribute picks out the main effect's entry, so replacing or extending it changes that
    // entry alone.
    const std::string main = "uuid=\"5b7e2d91-c4a3-4f68-a1d9-62f0e8b3c5a7\"";
    // The findings quote line numbers of the generated file. The replacements add no line breaks,
    // so the numbering holds, but a change in the generator's layout shifts these numbers. The
    // oversized case pads with 1,048,576 spaces after intact XML, so it is the size that is
    // refused and not the syntax.
    struct Broken {
        const char* name;
        std::string text;
        const char* finding;
    } broken[] = {
        {"unknown uuid", replaced(main, "uuid=\"5b7e2d91-c4a3-4f68-a1d9-000000000000\""),
         "FAULT  effect \"zelm_audio\" (line 10): uuid 5b7e2d91-c4a3-4f68-a1d9-000000000000 is "
         "unknown to the library"},
        {"wrong type", replaced(main, main + " type=\"00000000-0000-0000-0000-000000000001\""),
         "FAULT  effect \"zelm_audio\" (line 10): type 00000000-0000-0000-0000-000000000001 is "
         "not the descriptor's type"},
        {"missing library", replaced("libzelmeffect-cembedded.so\"/>", "libnothere.so\"/>"),
         "FAULT  library \"zelm\" (line 6): libnothere.so is in none of the folders"},
        {"library not listed", replaced("library=\"zelm\" " + main, "library=\"other\" " + main),
         "FAULT  effect \"zelm_audio\" (line 10): library \"other\" is not listed"},
        {"pre-processing of the main effect",
         replaced("</effects>",
                  "</effects><preprocess><stream type=\"mic\"><apply "
                  "effect=\"zelm_audio\"/></stream></preprocess>"),
         "FAULT  preprocess stream \"mic\" applies \"zelm_audio\" (line 13): not a "
         "pre-processing effect"},
        {"not XML", good.substr(0, good.size() / 2), "FAULT  "},
        {"oversized", good + std::string(1 << 20, ' '), "not a readable regular file of at most"},
        {"voice proxy with the main effect's uuid",
         replaced("uuid=\"9a1d7e3b-5f26-4b84-b7c9-0e4a2f6d8b13\"", main),
         "FAULT  effect \"zelm_voice_proxy\" (line 12): uuid "
         "5b7e2d91-c4a3-4f68-a1d9-62f0e8b3c5a7 is listed already, as effect \"zelm_audio\""},
        {"voice proxy's name on the main effect's uuid alone",
         replaced("<effect name=\"zelm_audio\" library=\"zelm\" " + main + "/>",
                  "<effect name=\"zelm_voice_proxy\" library=\"zelm\" " + main + "/>"),
         "FAULT  effect \"zelm_voice_proxy\" (line 10): uuid "
         "5b7e2d91-c4a3-4f68-a1d9-62f0e8b3c5a7 is zelm_audio's"},
    };
    for (const Broken& b : broken) {
        // One file name serves all the cases, since every round rewrites it completely before the
        // check reads it.
        WriteFile(Path("broken.xml"), b.text);
        const Result r = Zelmfx(
            {"describe", ZELM_EFFECT_LIBRARY, "--host-check", "--effects-xml", Path("broken.xml")});
        EXPECT_EQ(r.status, 1) << b.name;
        EXPECT_NE(r.out.find(b.finding), std::string::npos) << b.name << "\n" << r.out;
        // Every check ends with its verdict, whatever stopped it.
        EXPECT_NE(r.out.find("  verdict: a device would not load all"), std::string::npos)
            << b.name << "\n"
            << r.out;
    }

    // A file without the voice proxy is a device's choice, but the companion
    // application then cannot reach the voice effects: a note says so.
    const std::string proxyLine =
        "        <effect name=\"zelm_voice_proxy\" library=\"zelm\" "
        "uuid=\"9a1d7e3b-5f26-4b84-b7c9-0e4a2f6d8b13\"/>\n";
    // The whole line is removed with its indentation and its line break, so proxyLine must match
    // the generator's spacing exactly or replaced reports it missing.
    WriteFile(Path("noproxy.xml"), replaced(proxyLine, ""));
    const Result noProxy = Zelmfx(
        {"describe", ZELM_EFFECT_LIBRARY, "--host-check", "--effects-xml", Path("noproxy.xml")});
    EXPECT_EQ(noProxy.status, 0) << noProxy.out;
    EXPECT_NE(noProxy.out.find("note   the voice proxy (zelm_voice_proxy, "
                               "9a1d7e3b-5f26-4b84-b7c9-0e4a2f6d8b13) is not listed"),
              std::string::npos)
        << noProxy.out;
    // The counterpart: the complete file checked at the start must not bring up the note, or the
    // note would say nothing about the proxy.
    EXPECT_EQ(ok.out.find("is not listed"), std::string::npos) << ok.out;

    // The AIDL variant: the same schema with a type on every effect.
    const Result aidl = Zelmfx({"describe", ZELM_EFFECT_LIBRARY, "--effects-xml", "--aidl"});
    ASSERT_EQ(aidl.status, 0);
    tinyxml2::XMLDocument doc;
    ASSERT_EQ(doc.Parse(aidl.out.c_str()), tinyxml2::XML_SUCCESS);
    // Attribute with two arguments returns null unless the value is equal as well, so an effect
    // with a different type does not count as typed.
    int typed = 0;
    for (auto* e = doc.RootElement()->FirstChildElement("effects")->FirstChildElement("effect");
         e != nullptr; e = e->NextSiblingElement("effect"))
        typed += e->Attribute("type", "3f9b2c71-6d4e-4a58-9c21-7e5a0b8d4f62") != nullptr;
    EXPECT_EQ(typed, 4);
    // Beside the built adapter the check passes, every effect run through it.
    WriteFile(Path("audio_effects_config.xml"), aidl.out);
    const Result adapted = Zelmfx({"describe", ZELM_EFFECT_LIBRARY, "--host-check", "--effects-xml",
                                   Path("audio_effects_config.xml")});
    EXPECT_EQ(adapted.status, 0) << adapted.out;
    size_t ran = 0;
    // Counts occurrences by searching on from one past the last hit. Without the ++at the loop
    // would find the same place forever.
    for (size_t at = 0;
         (at = adapted.out.find(": runs through the adapter", at)) != std::string::npos; ++at)
        ++ran;
    EXPECT_EQ(ran, 4u) << adapted.out;
    // Its check names a missing adapter and an effect without its type.
    std::string untyped = aidl.out;
    const std::string type = " type=\"3f9b2c71-6d4e-4a58-9c21-7e5a0b8d4f62\"/>";
    // The search for the type starts at zelm_audio, so an element before it keeps its own. The
    // pattern is 46 characters long with the closing slash and bracket, and erasing size - 2 = 44
    // leaves those two in place, so the file is still well-formed and lacks only the attribute.
    untyped.erase(untyped.find(type, untyped.find("zelm_audio")), type.size() - 2);
    WriteFile(Path("audio_effects_config.xml"), untyped);
    const Result r = Zelmfx({"describe", ZELM_EFFECT_LIBRARY, "--host-check", "--effects-xml",
                             Path("audio_effects_config.xml")});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("FAULT  effect \"zelm_audio\" (line 13): no type attribute"),
              std::string::npos)
        << r.out;
    // The fault has to stay with the one effect that lost its type. The closing quote in the text
    // keeps this from matching other names that begin with zelm_voice.
    EXPECT_EQ(r.out.find("FAULT  effect \"zelm_voice\""), std::string::npos) << r.out;
    // Path("") is the temporary directory itself, into which this test puts no library, so the
    // adapter cannot be found there. The configuration is still the untyped one.
    const Result missing = Zelmfx({"describe", ZELM_EFFECT_LIBRARY, "--host-check", "--effects-xml",
                                   Path("audio_effects_config.xml"), "--soundfx-dir", Path("")});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.out.find("libzelmeffect-aidl.so is in none of the folders"),
              std::string::npos)
        << missing.out;
}

// describe --effects-xml LIB --merge-into FILE adds the library and its
// effects to an integrator's file and keeps every other byte; a second merge
// changes nothing; the result passes the check of this library's entries. A
// file it cannot take stays as it was.
TEST_F(ZelmfxTest, MergeIntoADeviceFileKeepsItAndPassesTheCheck) {
    // The opening shared by the device files below, including the root element that the merge
    // looks for.
    const std::string head =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<audio_effects_conf version=\"2.0\" "
        "xmlns=\"http://schemas.android.com/audio/audio_effects_conf/v2_0\">\n";
    // An entry of another maker, whose line has to survive the merge unchanged. Its library does
    // not exist here, which also makes the unrestricted check fail later on.
    const std::string other =
        "        <effect name=\"bass\" library=\"maker\" "
        "uuid=\"8631f300-72e2-11df-b57e-0002a5d5c51b\"/>\n";
    // The closing tags inside a comment catch an insertion that merely searches the text for them.
    // The empty elements have to be opened up to take entries, so their original line cannot
    // survive and keepsLines is false.
    struct Case {
        const char* name;
        std::string text;
        bool keepsLines;  // the file is itself once the added lines are taken out
    } cases[] = {
        {"a device's file, a closing tag in a comment",
         head + "    <libraries>\n        <library name=\"maker\" path=\"libmaker.so\"/>\n" +
             "        <!-- </libraries> </effects> -->\n    </libraries>\n    <effects>\n" + other +
             "    </effects>\n    <postprocess>\n        <stream type=\"music\">\n" +
             "            <apply effect=\"bass\"/>\n        </stream>\n    </postprocess>\n" +
             "</audio_effects_conf>\n",
         true},
        {"effects before libraries, tabs",
         head + "\t<effects>\n" + other + "\t</effects>\n\t<libraries>\n" +
             "\t\t<library name=\"maker\" path=\"libmaker.so\"/>\n\t</libraries>\n" +
             "</audio_effects_conf>\n",
         true},
        {"empty elements", head + "    <libraries/>\n    <effects/>\n</audio_effects_conf>\n",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = Path("audio_effects.xml");
        WriteFile(file, c.text);
        const Result merge =
            Zelmfx({"describe", "--effects-xml", ZELM_EFFECT_LIBRARY, "--merge-into", file});
        ASSERT_EQ(merge.status, 0) << merge.err;
        EXPECT_NE(merge.out.find("added library \"zelm\""), std::string::npos) << merge.out;
        const std::string merged = ReadFile(file);
        if (c.keepsLines) {
            std::string rest;
            std::istringstream lines(merged);
            // Drops the lines that hold a quote followed by zelm and joins the others again. This
            // equals the original only if the additions stand on lines of their own and the
            // original has no such name and ends with a line break, as the two marked cases do.
            for (std::string line; std::getline(lines, line);)
                if (line.find("\"zelm") == std::string::npos)
                    rest += line + "\n";
            EXPECT_EQ(rest, c.text);
        }
        // The same command once more on the merged file. It must find its own entries, say that
        // nothing changed and leave the bytes alone, so that an integrator can repeat the step.
        const Result again =
            Zelmfx({"describe", "--effects-xml", ZELM_EFFECT_LIBRARY, "--merge-into", file});
        EXPECT_EQ(again.status, 0) << again.err;
        EXPECT_NE(again.out.find("unchanged"), std::string::npos) << again.out;
        EXPECT_EQ(ReadFile(file), merged);
        // --only-this-library limits the check to the entries just merged, since libmaker.so is
        // not available on this machine.
        const Result check = Zelmfx({"describe", ZELM_EFFECT_LIBRARY, "--host-check",
                                     "--only-this-library", "--effects-xml", file});
        EXPECT_EQ(check.status, 0) << merged << check.out;
        EXPECT_EQ(check.out.find("FAULT"), std::string::npos) << check.out;
        for (const char* name :
             {"zelm_audio", "zelm_voice", "zelm_voice_proxy", "zelm_stream_type"})
            EXPECT_NE(check.out.find(std::string("ok     effect \"") + name), std::string::npos)
                << name << "\n"
                << check.out;
        // Without the option, the other maker's library (not here) fails.
        if (c.keepsLines) {
            EXPECT_EQ(
                Zelmfx({"describe", ZELM_EFFECT_LIBRARY, "--host-check", "--effects-xml", file})
                    .status,
                1);
        }
    }

    // Files the merge has to reject. The last two hold a name that zelm needs but that already
    // belongs to something else, so adding the entries would clash with it.
    struct Refused {
        const char* name;
        std::string text;
        const char* error;
    } refused[] = {
        {"not XML", head + "    <libraries>\n", "--merge-into: "},
        {"not an effect configuration", "<?xml version=\"1.0\"?>\n<svg/>\n",
         "the root element is not <audio_effects_conf>"},
        {"the name zelm_audio taken",
         head + "<libraries/><effects><effect name=\"zelm_audio\" library=\"maker\" " +
             "uuid=\"8631f300-72e2-11df-b57e-0002a5d5c51b\"/></effects></audio_effects_conf>\n",
         "the name zelm_audio is taken by another effect"},
        {"the library name zelm taken",
         head + "<libraries><library name=\"zelm\" path=\"libother.so\"/></libraries>" +
             "<effects/></audio_effects_conf>\n",
         "library \"zelm\" is libother.so"},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.name);
        const std::string file = Path("refused.xml");
        WriteFile(file, r.text);
        const Result merge =
            Zelmfx({"describe", "--effects-xml", ZELM_EFFECT_LIBRARY, "--merge-into", file});
        EXPECT_EQ(merge.status, 1);
        EXPECT_NE(merge.err.find(r.error), std::string::npos) << merge.err;
        // Compares the bytes after the refusal, so a partial write would be noticed even though
        // the error message is right.
        EXPECT_EQ(ReadFile(file), r.text);
    }
}

// An ARM library in the file's folders cannot be loaded by this host: the
// check reads its exports from the file and runs the target's loader under
// qemu-arm, or says the load check was skipped.
TEST_F(ZelmfxTest, HostCheckOfAnArmLibraryRunsUnderTheEmulator) {
    const std::string arm = Path("arm");
    ASSERT_EQ(mkdir(arm.c_str(), 0755), 0);
    // Three tiny libraries for three outcomes. Linking with -shared accepts the undefined nothere,
    // so that library builds, and the missing symbol only comes up when a loader resolves it. The
    // third lacks the AELI symbol.
    struct Library {
        const char* file;
        const char* source;
    } libraries[] = {
        {"libgood.so", "int AELI = 1;"},
        {"libunbound.so", "extern int nothere(void); int AELI(void) { return nothere(); }"},
        {"libnoaeli.so", "int other = 1;"},
    };
    for (const Library& l : libraries) {
        WriteFile(Path("lib.c"), l.source);
        std::vector<std::string> words{
            "arm-linux-gnueabihf-gcc", "-shared", "-fPIC", Path("lib.c"), "-o", arm + "/" + l.file};
        std::vector<char*> argv;
        for (std::string& w : words)
            argv.push_back(&w[0]);
        argv.push_back(nullptr);
        pid_t pid = -1;
        int status = -1;
        // The tests are ordered: waitpid runs only after a successful spawn, and the status is
        // read only after the wait. A compiler that is missing or that fails skips the whole test,
        // because no case can run without the libraries.
        if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0 ||
            waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            GTEST_SKIP() << "no armhf cross compiler to build an ARM library with";
    }
    const Result gen = Zelmfx({"describe", ZELM_EFFECT_LIBRARY, "--effects-xml"});
    ASSERT_EQ(gen.status, 0);
    const std::string libraryFile = "path=\"libzelmeffect-cembedded.so\"";
    // Both the emulator and the ARM loader it runs must be present. With only one of them the
    // emulator cases are left out, and the case without an emulator still runs.
    const bool emulator = access("/usr/bin/qemu-arm", X_OK) == 0 &&
                          access("/usr/arm-linux-gnueabihf/lib/ld-linux-armhf.so.3", R_OK) == 0;
    // The last case expects status 0: a load check that was skipped is reported but does not count
    // as a fault.
    struct Case {
        const char* file;
        bool withEmulator;
        int status;
        const char* finding;
    } cases[] = {
        {"libgood.so", true, 0, "(ARM (32-bit)) exports AELI and loads under qemu-arm"},
        {"libunbound.so", true, 1, "does not load under qemu-arm: undefined symbol: nothere"},
        {"libnoaeli.so", true, 1, "(ARM (32-bit)) does not export AELI"},
        {"libgood.so", false, 0, "the load check was skipped: qemu-arm is not installed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + (c.withEmulator ? "" : ", no emulator"));
        if (c.withEmulator && !emulator)
            continue;
        std::string text = gen.out;
        // Points the generated configuration at the ARM file and leaves the rest as generated, so
        // the effects still refer to the same library entry.
        text.replace(text.find(libraryFile), libraryFile.size(),
                     std::string("path=\"") + c.file + "\"");
        WriteFile(Path("arm.xml"), text);
        const std::vector<std::string> args{"describe",
                                            ZELM_EFFECT_LIBRARY,
                                            "--host-check",
                                            "--effects-xml",
                                            Path("arm.xml"),
                                            "--soundfx-dir",
                                            arm};
        // This environment (the sanitizer runs' library path included) with
        // a search path that holds no emulator.
        std::vector<std::string> noEmulator{"PATH=/nonexistent"};
        // The inherited PATH is left out because the list already starts with its own. With two
        // PATH entries it would be unclear which one the child uses.
        for (char** e = environ; *e != nullptr; ++e)
            if (std::strncmp(*e, "PATH=", 5) != 0)
                noEmulator.push_back(*e);
        const Result r = Zelmfx(args, c.withEmulator ? nullptr : &noEmulator);
        EXPECT_EQ(r.status, c.status) << r.out;
        EXPECT_NE(r.out.find(c.finding), std::string::npos) << r.out;
        // This is the loader's message when a 64-bit process opens a 32-bit library. Its absence
        // shows that the host did not try to load the ARM file itself.
        EXPECT_EQ(r.out.find("wrong ELF class"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("  verdict: "), std::string::npos) << r.out;
    }
}

// One command line per case, each run on its own. Status 2 stands for a command line that is
// refused, 1 for a run that started and failed, such as the README given as a library, and 0 for
// help that was asked for.
TEST_F(ZelmfxTest, CommandLineErrorsNameTheOption) {
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* text;  // in standard error (standard output for status 0)
    } cases[] = {
        {{}, 2, "Usage: zelmfx"},
        {{"bogus"}, 2, "unknown command 'bogus'"},
        {{"help", "process"}, 0, "--block N:[1 - 65536]=256"},
        {{"help", "nothing"}, 2, "unknown command 'nothing'"},
        {{"--prop", "novalue", "conf"}, 2, "--prop: needs NAME=VALUE"},
        {{"process", "--block", "0", "a.wav", "b.wav"}, 2, "--block: 0 is not in [1 - 65536]"},
        {{"process", "--device", "zz", "a.wav", "b.wav"}, 2, "--device: not a hexadecimal"},
        {{"process", "--frobnicate", "a.wav", "b.wav"}, 2, "--frobnicate"},
        {{"process", "--at", "soon:device=0x8", "a.wav", "b.wav"}, 2, "--at: wants BLOCK:COMMAND"},
        {{"process", "--set", "5", "a.wav", "b.wav"}, 2, "--set: cannot read \"5\""},
        {{"process", "a.wav"}, 2, "zelmfx process:"},
        {{"process", "--bogus"}, 2, "not an option of this command: --bogus"},
        {{"gen"}, 2, "OUT.wav is required"},
        {{"gen", "x.wav", "--rate", "100"}, 2, "--rate: 100 is not in [8000 - 192000]"},
        {{"preset"}, 2, "zelmfx preset: A subcommand is required"},
        {{"preset", "compile", "a.json"}, 2, "-o is required"},
        {{"linklaw"}, 2, "FILE.zps is required"},
        {{"pipe-listen", "fifo", "--count", "0"}, 2, "--count: 0 is not in"},
        {{"describe", "--effects-xml", "f.xml"}, 2, "--effects-xml FILE goes with --host-check"},
        {{"describe", "--aidl"}, 2, "--aidl goes with --effects-xml"},
        {{"describe", "--aidl", "--host-check"}, 2, "--aidl goes with --effects-xml"},
        {{"describe", "--aidl", "--effects-conf"}, 2, "no audio_effects.conf form"},
        {{"describe", ZELM_README, "--effects-xml"}, 1, "README.md is not an effect library"},
        {{"describe", ZELM_README, "--effects-conf"}, 1, "README.md is not an effect library"},
        {{"describe", "--merge-into", "f.xml"}, 2, "--merge-into goes with --effects-xml"},
        {{"describe", "--only-this-library"}, 2, "--only-this-library goes with"},
        {{"response"}, 2, "--state is required"},
        {{"graph"}, 2, "SCRIPT is required"},
        {{"graph", "s.txt", "--speed", "0"}, 2, "--speed"},
        {{"response", "--state", "x: om=banana"}, 2, "state \"x\": om: cannot read"},
        {{"response", "--state", "x: colour=red"}, 2, "unknown key \"colour\""},
        {{"response", "--state", "x:", "--level", "6"}, 2, "--level"},
        {{"response", "--state", "x:", "--diff", "x", "y"}, 2, "no state is labelled \"y\""},
    };
    for (const Case& c : cases) {
        // Nothing but the arguments is passed, so the bare file names in the cases need not exist:
        // those command lines are refused over an option or a missing argument.
        const Result r = Zelmfx(c.args);
        std::string line;
        for (const std::string& a : c.args)
            line += " " + a;
        EXPECT_EQ(r.status, c.status) << "zelmfx" << line << "\n" << r.err;
        // Help that was asked for goes to standard output and a complaint to standard error, so
        // the expected status also decides which stream must hold the text.
        EXPECT_NE((c.status == 0 ? r.out : r.err).find(c.text), std::string::npos)
            << "zelmfx" << line << "\n"
            << r.out << r.err;
    }
}

// A steady tone, 16-bit stereo: 750 Hz makes exactly 4 periods a 256-frame
// block, so every block has the same level.
void WriteTone(const std::string& path, double seconds, double amplitude, double hz = 750.0,
               uint32_t rate = 48000) {
    const uint32_t frames = static_cast<uint32_t>(seconds * rate);
    // The four dots hold the place of the RIFF size, which is known only when the samples are
    // appended. This piece is 16 bytes, and the format and data headers below bring the header to
    // 44.
    std::string wav = "RIFF....WAVEfmt ";
    // Both helpers append the number's bytes as they lie in memory. WAV is little-endian, so the
    // file is right on a little-endian host.
    auto u32 = [&wav](uint32_t v) { wav.append(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&wav](uint16_t v) { wav.append(reinterpret_cast<const char*>(&v), 2); };
    // The format chunk: 16 bytes long, PCM, two channels, the rate, the bytes per second, 4 bytes
    // a frame and 16 bits a sample. At 48000 Hz the bytes per second are 192000.
    u32(16);
    u16(1);
    u16(2);
    u32(rate);
    u32(rate * 4);
    u16(4);
    u16(16);
    wav += "data";
    // The data size in bytes at 4 bytes a frame. Two seconds at 48000 Hz are 96000 frames and
    // 384000 bytes.
    u32(frames * 4);
    for (uint32_t i = 0; i < frames; ++i) {
        const double pi = 3.14159265358979323846;
        // Rounded to the nearest step and scaled by 32767, so an amplitude up to 1 fits 16 bits.
        // An amplitude of 0.25 peaks at 8192. The same value is written twice, for the left and
        // the right channel.
        const auto v =
            static_cast<int16_t>(std::lround(amplitude * 32767 * std::sin(2 * pi * hz * i / rate)));
        u16(static_cast<uint16_t>(v));
        u16(static_cast<uint16_t>(v));
    }
    // The RIFF size leaves out the first 8 bytes, the tag and the size field itself. It replaces
    // the four dots at offset 4.
    const uint32_t riff = static_cast<uint32_t>(wav.size() - 8);
    std::memcpy(&wav[4], &riff, 4);
    WriteFile(path, wav);
}

// RMS in dBFS of the first channel of each 256-frame block of a 16-bit
// stereo WAV file.
std::vector<double> BlockLevels(const std::string& path) {
    const std::string wav = ReadFile(path);
    std::vector<double> levels;
    // Starts behind the 12 bytes of RIFF, size and WAVE, and walks from chunk to chunk until the
    // data chunk. A file without one gives an empty list.
    size_t at = 12;
    while (at + 8 <= wav.size()) {
        uint32_t size = 0;
        std::memcpy(&size, &wav[at + 4], 4);
        if (wav.compare(at, 4, "data") == 0) {
            // Takes the smaller of the size in the header and the bytes that are there, so a
            // header that claims too much cannot lead past the end. Dividing by 4 drops an
            // incomplete last frame, and the loop below drops a last block shorter than 256
            // frames.
            const size_t frames = std::min<size_t>(size, wav.size() - at - 8) / 4;
            for (size_t b = 0; b + 256 <= frames; b += 256) {
                double sum = 0;
                for (size_t f = b; f < b + 256; ++f) {
                    int16_t v = 0;
                    std::memcpy(&v, &wav[at + 8 + 4 * f], 2);
                    sum += (v / 32768.0) * (v / 32768.0);
                }
                // The tiny addend turns digital silence into -300 dB where the logarithm of 0
                // would be minus infinity, so differences between levels stay finite.
                levels.push_back(10 * std::log10(sum / 256 + 1e-30));
            }
            break;
        }
        // Chunks are padded to an even length and the padding byte is not counted in size, hence
        // the extra byte for an odd size.
        at += 8 + size + (size & 1);
    }
    return levels;
}

// zelmfx bands: octave bands by FFT with the standard's edges, so a tone
// lands in its own band alone, and every band below half the rate is there
// (16 kHz at 48 kHz, not at 44.1 kHz).
TEST_F(ZelmfxTest, BandsAreOctavesUpToHalfTheRate) {
    // The upper edge of the 16 kHz octave is about 22.4 kHz. That is below 24000, half of 48 kHz,
    // but above 22050, half of 44.1 kHz. The 12 kHz tone falls into this octave, so at 44.1 kHz no
    // band is left to hold it.
    struct Case {
        double hz;
        uint32_t rate;
        const char* band;  // the band that holds the tone (none: a band the rate lacks)
        bool has16k;
    } cases[] = {
        {1000, 48000, "1000", true}, {16000, 48000, "16000", true}, {12000, 44100, "", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.hz) + " Hz at " + std::to_string(c.rate));
        WriteTone(Path("tone.wav"), 2.0, 0.5, c.hz, c.rate);
        const Result r = Zelmfx({"bands", Path("tone.wav")});
        ASSERT_EQ(r.status, 0) << r.err;
        std::map<std::string, double> levels;
        std::istringstream rows(r.out);
        std::string band, level;
        std::getline(rows, band);  // header
        // Reads pairs separated by white space after the header line. The levels are keyed by the
        // band's printed name, so the names in the cases must match the output exactly.
        while (rows >> band >> level)
            levels[band] = std::stod(level);
        EXPECT_EQ(levels.count("16000"), c.has16k ? 1u : 0u) << r.out;
        EXPECT_EQ(levels.count("31.5"), 1u) << r.out;
        // An amplitude of 0.5 is -9.03 dBFS RMS; no other band sees it.
        if (*c.band != '\0') {
            ASSERT_EQ(levels.count(c.band), 1u) << r.out;
            // An RMS of 0.5 / sqrt(2) = 0.3536 gives 20 * log10(0.3536) = -9.03 dB.
            EXPECT_NEAR(levels[c.band], -9.03, 0.05) << r.out;
        }
        for (const auto& l : levels) {
            if (l.first != c.band) {
                EXPECT_LT(l.second, -45.0) << l.first << "\n" << r.out;
            }
        }
    }
}

// A loopback port nobody listens on now.
int FreePort() {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    // The port field stays 0 from the initialisation, which lets the kernel choose a free one at
    // bind. getsockname then reads the choice back, and any failure leaves -1, which the callers
    // assert against.
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(sa);
    int port = -1;
    if (bind(s, reinterpret_cast<sockaddr*>(&sa), len) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr*>(&sa), &len) == 0)
        port = ntohs(sa.sin_port);
    close(s);
    return port;
}

// zelmfx process --tune in the background, its standard output in a file.
pid_t StartZelmfx(const std::vector<std::string>& args, const std::string& out) {
    // Built like the blocking runner, but it returns while the child is still running. The caller
    // has to waitpid on the result, and gets -1 when the start failed. Standard error goes to a
    // second file named after the first with .err added.
    std::vector<std::string> words{ZELMFX};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(&w[0]);
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, (out + ".err").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    if (posix_spawn(&pid, ZELMFX, &actions, nullptr, argv.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Waits until the file holds count matches of pattern (or the process
// ended); the matches so far, each its groups ("" for one that did not take
// part).
using Match = std::vector<std::string>;
std::vector<Match> WaitForLines(const std::string& path, const std::regex& pattern, size_t count,
                                std::string& text) {
    std::vector<Match> found;
    // At most 3000 rounds with a pause of 10 ms, so about 30 seconds plus the time for reading.
    // After that the matches so far are returned, and the caller has to check how many there are.
    for (int i = 0; i < 3000; ++i) {
        text = ReadFile(path);
        // The whole file is read and searched again every round, so the list starts empty or
        // earlier matches would be counted twice. A line only half written in one round is
        // complete in a later one.
        found.clear();
        for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern);
             it != std::sregex_iterator(); ++it) {
            Match m;
            // The groups are copied into strings because the iterator points into text, which
            // belongs to the caller and is overwritten by the next round or call.
            for (size_t g = 0; g < it->size(); ++g)
                m.push_back((*it)[g].str());
            found.push_back(m);
        }
        // The release_effect line belongs to the end of a run, after which no further matches are
        // worth waiting for.
        if (found.size() >= count || text.find("release_effect") != std::string::npos)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return found;
}

// zelmfx tune against zelmfx process --tune with the demo presets: a set of
// the output gain (0x0002) shows in the output level from the block that
// zelmfx process logs as the first processed after the change, in every
// form, and get reads the value back.
TEST_F(ZelmfxTest, TuneChangesTheRunningEffectFromTheLoggedBlock) {
    const int port = FreePort();
    ASSERT_GT(port, 0);
    WriteTone(Path("tone.wav"), 6.0, 0.25);
    const std::string out = Path("process.out");
    const pid_t pid =
        StartZelmfx({"process", "--tune", std::to_string(port), "--pcm16", "--presets",
                     ZELM_DEMO_PRESET_FILE, ZELM_EFFECT_LIBRARY, Path("tone.wav"), Path("out.wav")},
                    out);
    ASSERT_GT(pid, 0);
    std::string text;
    // The first tune command must wait until the process says it is watching. The text is checked
    // afterwards, because the wait also ends on a timeout or an early end of the run.
    WaitForLines(out, std::regex("tune: watching"), 1, text);
    ASSERT_NE(text.find("tune: watching"), std::string::npos) << text << ReadFile(out + ".err");
    const std::string address = "127.0.0.1:" + std::to_string(port);
    const Result before = Zelmfx({"tune", "--tcp", address, "get", "2"});
    ASSERT_EQ(before.status, 0) << before.err;
    // The answer has the form 2=VALUE, so the number begins after the equals sign. It is the gain
    // before the first set and the base for the first expected step.
    const double start = std::stod(before.out.substr(before.out.find('=') + 1));

    // One set per form, each read back in the next form.
    const std::regex logged(
        "tune: block ([0-9]+) is the first processed after a change( that "
        "came while block [0-9]+ was processed)? \\(0x2 [^ ]+ -> ([^)]+)\\)");
    // The set and the get of a step use different forms, so a value written through one has to be
    // readable through another. Neighbouring values differ by at least 12 dB, far more than the
    // tolerance of the level check.
    const struct {
        const char* form;
        const char* getForm;
        double value;
    } steps[] = {{"--v2", "--text", -20.0}, {"--text", "--v1", -8.0}, {"--v1", "--v2", -30.0}};
    std::vector<Match> changes;
    for (size_t i = 0; i < 3; ++i) {
        char value[32];
        // %g prints -20.0 as -20, the spelling that the exact comparison with the output of get
        // expects.
        std::snprintf(value, sizeof(value), "%g", steps[i].value);
        const Result set =
            Zelmfx({"tune", steps[i].form, "--tcp", address, "set", std::string("2=") + value});
        ASSERT_EQ(set.status, 0) << set.err;
        // Waits for one more change than in the round before and receives all of them from the
        // start of the log, so after the loop the list holds the three changes in order.
        changes = WaitForLines(out, logged, i + 1, text);
        ASSERT_EQ(changes.size(), i + 1) << text;
        EXPECT_EQ(std::stod(changes[i][3]), steps[i].value);
        const Result get = Zelmfx({"tune", steps[i].getForm, "--tcp", address, "get", "2"});
        EXPECT_EQ(get.status, 0) << get.err;
        EXPECT_EQ(get.out, std::string("2=") + value + "\n");
    }
    int status = -1;
    // The run has to come to its end before out.wav is read, since the samples are still being
    // written while the effect is tuned.
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << ReadFile(out) << ReadFile(out + ".err");

    const std::vector<double> levels = BlockLevels(Path("out.wav"));
    // The gain in force before the change being looked at. Only differences of levels are
    // compared, so the preset's own effect on the tone does not have to be known.
    double gain = start;
    for (const Match& m : changes) {
        const size_t block = std::stoul(m[1]);
        // A change that came while a block was processed leaves that block
        // undecided: the step is measured across it.
        const size_t last = m[2].empty() ? block - 1 : block - 2;
        ASSERT_LT(block, levels.size());
        const double value = std::stod(m[3]);
        EXPECT_NEAR(levels[block] - levels[last], value - gain, 0.2)
            << "block " << block << " against block " << last;
        // The level holds from that block on, until the next change.
        EXPECT_NEAR(levels[block + 1] - levels[block], 0.0, 0.2) << "block " << block;
        gain = value;
    }
}

// Ctrl-C (or a SIGTERM) in the middle of process --tune ends the run as the
// end of the file would: DISABLE, release, the summary, and a WAV file whose
// header holds the frames written.
TEST_F(ZelmfxTest, ProcessTuneEndsCleanlyOnSignal) {
    // A minute of tone, so that the run is still busy when the signal arrives. With a short file
    // it could end by itself and the interruption would not be tested.
    WriteTone(Path("tone.wav"), 60.0, 0.25);
    for (int sig : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(strsignal(sig));
        const int port = FreePort();
        ASSERT_GT(port, 0);
        const std::string out = Path("signal.out"), wav = Path("signal.wav");
        const pid_t pid =
            StartZelmfx({"process", "--tune", std::to_string(port), "--pcm16", "--presets",
                         ZELM_DEMO_PRESET_FILE, ZELM_EFFECT_LIBRARY, Path("tone.wav"), wav},
                        out);
        ASSERT_GT(pid, 0);
        std::string text;
        WaitForLines(out, std::regex("tune: watching"), 1, text);
        ASSERT_NE(text.find("tune: watching"), std::string::npos) << text;
        // Leaves time for some blocks to be processed and written, which the check for at least
        // one full block at the end needs.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        ASSERT_EQ(kill(pid, sig), 0);
        int status = -1;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        text = ReadFile(out);
        // An exit rather than a death by signal shows that the program handled it. The default
        // action of either signal would end the process without an exit status.
        ASSERT_TRUE(WIFEXITED(status)) << text;
        EXPECT_EQ(WEXITSTATUS(status), 0) << text << ReadFile(out + ".err");
        for (const char* line : {"process: interrupted before block",
                                 "EFFECT_CMD_DISABLE: ", "release_effect: returned 0", "output: "})
            EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
        const std::string file = ReadFile(wav);
        // 44 bytes is the size of a plain header, so more than that means samples were written.
        // The RIFF size must then agree with the real length, which shows that the header was
        // completed after the interruption.
        ASSERT_GT(file.size(), 44u);
        uint32_t riff = 0;
        std::memcpy(&riff, &file[4], 4);
        EXPECT_EQ(riff, file.size() - 8);
        EXPECT_GT(BlockLevels(wav).size(), 0u);
    }
}

// zelmfx graph: a script it cannot read stops before any effect is made; a
// step it cannot carry out is said on its line and fails the run, which
// goes on with the next step.
TEST_F(ZelmfxTest, GraphScriptFaultsAreNamed) {
    // The first two scripts are faults of the script itself and name its line on standard error.
    // The others are read in full, and the failing step is reported on standard output. The last
    // is a good script with both kinds of comment and shows what an idle effect prints.
    struct Case {
        const char* script;
        int status;
        const char* text;  // in standard error for a script fault, else standard output
        bool inErr;
    } cases[] = {
        {"1 create a main\n0 show\n", 1, ":2: wants \"TIME VERB ...\"", true},
        {"soon create a main\n", 1, ":1: wants", true},
        {"0 frobnicate a\n", 1, "unknown step frobnicate", false},
        {"0 create a wobble\n", 1, "TYPE is main, voice, proxy or stream", false},
        {"0 create a main session=x\n", 1, "cannot read session=x", false},
        {"0 send nobody device=0x8\n", 1, "no effect named nobody", false},
        {"0 create a main\n0 send a colour=red\n", 1, "cannot read the command \"colour=red\"",
         false},
        {"0 create a main\n0 tracks a maybe\n", 1, "wants: tracks NAME start", false},
        {"# a comment\n0 create a main  # the master\n0 show\n0.1 end\n", 0,
         "[  0.000]   a: audio idle", false},
    };
    for (const Case& c : cases) {
        WriteFile(Path("graph.txt"), c.script);
        // --speed 100 shortens the script's waiting times, so the step at 0.1 seconds costs the
        // test next to nothing.
        const Result r = Zelmfx({"graph", "--speed", "100", Path("graph.txt")});
        EXPECT_EQ(r.status, c.status) << c.script << r.out << r.err;
        EXPECT_NE((c.inErr ? r.err : r.out).find(c.text), std::string::npos)
            << c.script << r.out << r.err;
    }
}

// What the documentation shows is what happens: the example of "Running
// with your own configuration" runs as written (from the top of the source
// tree, the build's zelmfx), and the line the README says the demo prints is
// the demo's.
TEST_F(ZelmfxTest, ReadmeExamplesRunAsWritten) {
    // The top of the source tree is the README's path up to its last slash, which is where the
    // documentation, the data and the scripts are found.
    const std::string source =
        std::string(ZELM_README).substr(0, std::string(ZELM_README).rfind('/'));
    const std::string readme = ReadFile(ZELM_README);
    const std::string configuration = ReadFile(source + "/docs/configuration.md");
    const size_t section = configuration.find("## Running with your own configuration");
    ASSERT_NE(section, std::string::npos);
    // Skips the 4 characters of the opening fence and its line break. The search finds only a bare
    // fence, so the example must stay the section's first code block and carry no language name
    // after the backticks.
    const size_t begin = configuration.find("```\n", section) + 4,
                 end = configuration.find("```\n", begin);
    ASSERT_LT(begin, end);
    // set -e makes the script fail at the first failing command, not only at the last. The cd
    // sends what the example writes into the temporary directory.
    std::string script = "set -e\ncd " + m_dir.Path() + "\n";
    std::istringstream lines(configuration.substr(begin, end - begin));
    for (std::string line; std::getline(lines, line);) {
        // The relative paths must be made absolute because the script no longer runs at the top of
        // the source tree. Only the first occurrence of either path on a line is replaced, so an
        // example line that uses data/ twice would need more than this.
        for (const auto& [from, to] :
             {std::pair<std::string, std::string>{"build/bin/zelmfx", ZELMFX},
              {"data/", source + "/data/"}}) {
            const size_t at = line.find(from);
            if (at != std::string::npos)
                line.replace(at, from.size(), to);
        }
        script += line + "\n";
    }
    WriteFile(Path("example.sh"), script);
    std::vector<std::string> words{"bash", Path("example.sh")};
    std::vector<char*> argv{&words[0][0], &words[1][0], nullptr};
    pid_t pid = -1;
    int status = -1;
    ASSERT_EQ(posix_spawnp(&pid, "bash", nullptr, nullptr, argv.data(), environ), 0);
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << script;
    // out.wav is the name the example itself gives its output, and a file longer than a 44-byte
    // header holds samples.
    EXPECT_GT(ReadFile(Path("out.wav")).size(), 44u) << script;

    const std::string demo = ReadFile(source + "/scripts/demo.sh");
    // The pattern includes the README's line break before the parenthesis, so rewrapping that
    // sentence makes the match fail. Group 1 is the text between the backticks.
    const std::smatch said = FirstMatch(readme, "prints the response's path\n\\(`([^`]+)`\\)");
    ASSERT_FALSE(said.empty());
    std::string line = said[1];
    // The README shows the default directory where the script has its variable, so the path is
    // turned back into $OUT. The line is then looked up in the script's source, and the demo is
    // not run.
    line.replace(line.find("build/demo"), std::string("build/demo").size(), "$OUT");
    EXPECT_NE(demo.find("echo \"" + line + "\""), std::string::npos) << line;
}

// The zelmfx page (docs/zelmfx.md) holds the help of every command between
// two markers; scripts/readme-help.sh writes it.
TEST_F(ZelmfxTest, ReadmeHoldsTheCurrentHelp) {
    const std::string source =
        std::string(ZELM_README).substr(0, std::string(ZELM_README).rfind('/'));
    const std::string readme = ReadFile(source + "/docs/zelmfx.md");
    // Both markers include the code fence and its line breaks, so what lies between them is the
    // help text alone, with its final line break.
    const std::string begin = "<!-- zelmfx help --all: begin -->\n```\n",
                      end = "```\n<!-- zelmfx help --all: end -->";
    const size_t a = readme.find(begin), b = readme.find(end);
    ASSERT_NE(a, std::string::npos);
    ASSERT_NE(b, std::string::npos);
    const Result help = Zelmfx({"help", "--all"});
    ASSERT_EQ(help.status, 0);
    // The first marker is 38 characters long. Found at 100, with the second at 500, the text
    // starts at 138 and is 500 - 100 - 38 = 362 characters long. It must equal the program's
    // output exactly, spaces included.
    EXPECT_EQ(readme.substr(a + begin.size(), b - a - begin.size()), help.out)
        << "docs/zelmfx.md's help differs from the program's: run bash scripts/readme-help.sh";
}

}  // namespace
