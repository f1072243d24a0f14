// --json: what each mode prints, read back from the JSON and compared with
// the mode's text output (or, where the text rounds, with the CSV's 17
// digits).
#include "core/output/json_output.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "core/model/number_text.h"
#include "core/output/report.h"
#include "tests/headless_support.h"
#include "tests/test_support.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing_support::Contains;
using testing_support::Example;
using testing_support::ExpectUsageError;
using testing_support::Headless;
using testing_support::Lines;
using testing_support::Outcome;
using testing_support::ReadFile;
using testing_support::TempDir;

// The example river that most tests here run. Expected counts below, such as six reach rows and
// three discharges, come from this model, so a change to the example has to be carried into them.
const std::string kCedar = Example("cedar_river.qm3").string();

// Formats a JSON number as the text output's short form, so that it can be compared with a printed
// cell. A null makes get<double> throw, which fails the test instead of comparing as 0.
std::string Short(const json& v) {
  return model::ShortNumberText(v.get<double>());
}

// The whitespace-separated words of `line`.
std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  std::istringstream in(line);
  // Extraction skips runs of blanks, so column padding does not matter, but a name of several
  // words takes up several entries.
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// The JSON of `args` run with "--json -": the whole of standard output.
json JsonOf(std::vector<std::string> args, int status = 0) {
  // `args` is a copy, so a test can pass the same list here and to its own text run.
  args.push_back("--json");
  args.push_back("-");
  const Outcome o = Headless(args);
  // EXPECT rather than ASSERT: gtest's ASSERT macros return without a value, which a function
  // returning json cannot do.
  EXPECT_EQ(o.status, status) << o.err;
  return json::parse(o.out);  // throws, failing the test, unless it is all JSON
}

TEST(JsonOutput, TheRunSummaryHasTheTextSummarysValues) {
  // The text and the JSON come from two separate runs of the same model, so the comparison also
  // relies on the run being repeatable.
  const Outcome text = Headless({"--run", kCedar});
  ASSERT_EQ(text.status, 0) << text.err;
  const json j = JsonOf({"--run", kCedar});
  EXPECT_EQ(j["program"], "QUELMA3 version 2.0");
  EXPECT_EQ(j["mode"], "run");
  EXPECT_EQ(j["file"], kCedar);
  EXPECT_EQ(j["inputs"]["pollutant"], "Cadmium");
  EXPECT_EQ(j["inputs"]["complexity"], 3);
  const json& reaches = j["profile"]["reaches"];
  ASSERT_EQ(reaches.size(), 6u);
  int row = 0;
  for (const std::string& line : Lines(text.out)) {
    const std::vector<std::string> w = Words(line);
    // A reach row is a line of exactly six words that starts with the next reach number. Headings
    // and other tables fail this and are skipped, and `row` moves on only after a match, so the
    // reaches have to appear in order.
    if (w.size() != 6 || w[0] != std::to_string(row + 1)) continue;
    const json& r = reaches[static_cast<std::size_t>(row)];
    EXPECT_EQ(r["reach"], row + 1);
    EXPECT_EQ(Short(r["headMile"]), w[1]) << line;
    EXPECT_EQ(Short(r["endMile"]), w[2]) << line;
    EXPECT_EQ(Short(r["totalWaterAtHead"]), w[3]) << line;
    EXPECT_EQ(Short(r["totalWaterAtEnd"]), w[4]) << line;
    EXPECT_EQ(Short(r["totalBedAtEnd"]), w[5]) << line;
    ++row;
  }
  // Without this count the test would pass with nothing compared if the row format changed and no
  // line matched.
  EXPECT_EQ(row, 6) << text.out;
}

TEST(JsonOutput, FitStatisticsReadBackToTheCsvsDoubles) {
  TempDir dir;
  const fs::path jsonFile = dir.path() / "fit.json";
  // One run gives both outputs here: the CSV takes standard output, so the JSON has to go to a
  // file.
  const Outcome o = Headless({"--run", kCedar, "--fit-csv", "-", "--json", jsonFile.string()});
  ASSERT_EQ(o.status, 0) << o.err;
  const json j = json::parse(ReadFile(jsonFile));
  const std::vector<std::string> csv = Lines(o.out);
  ASSERT_EQ(csv.size(), 8u);  // the header and the seven profiles
  const json& fit = j["fit"];
  ASSERT_EQ(fit.size(), 7u);
  // Starts at 1 to pass the header, so CSV line k belongs to fit[k - 1].
  for (std::size_t k = 1; k < csv.size(); ++k) {
    std::vector<std::string> cells;
    std::stringstream line(csv[k]);
    // A plain split at commas with no handling of quotes, so it relies on no cell holding a comma.
    for (std::string c; std::getline(line, c, ',');) cells.push_back(c);
    // Checked before the cells are indexed. The comparisons below use the first nine of the
    // twelve.
    ASSERT_EQ(cells.size(), 12u);
    const json& p = fit[k - 1];
    EXPECT_EQ(p["profile"], cells[0]);
    EXPECT_EQ(p["n"].get<int>(), std::stoi(cells[1]));
    // Exactly the same doubles: the JSON's numbers read back unchanged.
    EXPECT_EQ(p["meanObserved"].get<double>(), std::stod(cells[2]));
    EXPECT_EQ(p["meanModelled"].get<double>(), std::stod(cells[3]));
    EXPECT_EQ(p["bias"].get<double>(), std::stod(cells[4]));
    EXPECT_EQ(p["percentBias"].get<double>(), std::stod(cells[5]));
    EXPECT_EQ(p["rmse"].get<double>(), std::stod(cells[6]));
    EXPECT_EQ(p["nse"].get<double>(), std::stod(cells[7]));
    EXPECT_EQ(p["r2"].get<double>(), std::stod(cells[8]));
  }
}

TEST(JsonOutput, AllowableConcentrationsAndLoadsAreTheTextsValues) {
  const std::vector<std::string> args = {"--run",      kCedar,     "--standard", "0.6",
                                         "--allocate", "--margin", "10"};
  const Outcome text = Headless(args);
  ASSERT_EQ(text.status, 0) << text.err;
  const json j = JsonOf(args);
  EXPECT_EQ(j["mode"], "allowable");
  const json& a = j["allowable"];
  EXPECT_EQ(a["marginPercent"], 10.0);
  EXPECT_EQ(a["standards"][0]["value"], 0.6);
  // A margin of 10 % lowers the standard to 0.6 x (1 - 0.10) = 0.54. Comparing the short text
  // keeps the last bits of that product from mattering.
  EXPECT_EQ(Short(a["standards"][0]["loweredValue"]), "0.54");
  // "allowable 4.066846425513635 ug/L": the shortest text of the double.
  int d = 0;
  for (const std::string& line : Lines(text.out)) {
    // The marker is 12 characters long, so at + 12 is the first digit, and the value runs up to
    // the blank before the unit.
    const std::size_t at = line.find("; allowable ");
    if (!line.starts_with("Discharge ") || at == std::string::npos) continue;
    const std::string value = line.substr(at + 12, line.find(' ', at + 12) - (at + 12));
    // The d-th matching line is paired with the d-th JSON discharge, so both outputs must list
    // them in the same order.
    const json& da = a["discharges"][static_cast<std::size_t>(d)];
    EXPECT_EQ(da["allowable"]["kind"], "limited");
    EXPECT_EQ(da["allowable"]["value"].get<double>(), std::stod(value)) << line;
    // The reverse of the check above: printing the JSON's double must give back the very
    // characters of the text.
    EXPECT_EQ(model::ExactNumberText(da["allowable"]["value"].get<double>()), value);
    ++d;
  }
  EXPECT_EQ(d, 3);
  // "Common factor: " is 15 characters; the number after it ends at the next blank.
  const std::string factor = text.out.substr(text.out.find("Common factor: ") + 15);
  EXPECT_EQ(a["commonFactor"]["value"].get<double>(),
            std::stod(factor.substr(0, factor.find(' '))));
  // The loads, to the six digits the table prints.
  const json& loads = a["loads"];
  EXPECT_EQ(loads["unit"], "ug/L");
  std::vector<std::string> total, margin, d1;
  for (const std::string& line : Lines(text.out)) {
    // The two blanks are part of the match: they keep out lines where "Total" is followed by a
    // single blank and another word.
    if (line.starts_with("Total  ")) total = Words(line);
    if (line.starts_with("Margin of safety (10 %)")) margin = Words(line);
    if (line.starts_with("Discharge 1 Cedar City WWTP  ")) d1 = Words(line);
  }
  // The word counts pin the indexes used below. "Margin of safety (10 %)" is five words, so its
  // loads are words 5 and 6. "Discharge 1 Cedar City WWTP" is also five, which puts the flow at 5
  // and the loads at 8 and 9.
  ASSERT_EQ(total.size(), 3u) << text.out;
  ASSERT_EQ(margin.size(), 7u) << text.out;
  ASSERT_EQ(d1.size(), 10u) << text.out;
  EXPECT_EQ(Short(loads["total"]["kgPerDay"]), total[1]);
  EXPECT_EQ(Short(loads["total"]["lbPerDay"]), total[2]);
  EXPECT_EQ(Short(a["margin"]["total"]["kgPerDay"]), margin[5]);
  EXPECT_EQ(Short(a["margin"]["total"]["lbPerDay"]), margin[6]);
  const json& l1 = loads["discharges"][0];
  EXPECT_EQ(Short(l1["flowMgd"]), d1[5]);
  EXPECT_EQ(Short(l1["load"]["kgPerDay"]), d1[8]);
  EXPECT_EQ(Short(l1["load"]["lbPerDay"]), d1[9]);
  EXPECT_EQ(Short(loads["upstream"]["load"]["kgPerDay"]), "0.17126");
}

TEST(JsonOutput, AStandardNoConcentrationMeetsIsAnAnswerWithoutANumber) {
  // Status 1 is expected together with complete JSON: finding no allowable concentration is still
  // a result to report, unlike a run that fails.
  const json j =
      JsonOf({"--run", kCedar, "--standard", "0.5", "--standard", "0.45,30,10", "--allocate"}, 1);
  const json& a = j["allowable"];
  EXPECT_EQ(a["discharges"][2]["allowable"]["kind"], "none");
  // Standards are numbered from 1 here, so 2 is the second --standard, 0.45 between miles 30 and
  // 10.
  EXPECT_EQ(a["discharges"][2]["allowable"]["standard"], 2);
  EXPECT_EQ(a["loads"]["total"]["kind"], "none");
  // The key is absent altogether, so a reader must look at `kind` before asking for a load.
  EXPECT_FALSE(a["loads"]["total"].contains("kgPerDay"));
}

TEST(JsonOutput, ExceedanceProbabilitiesAreTheTextsValues) {
  // The fixed seed lets the text run and the JSON run draw the same samples; their counts could
  // not be compared otherwise.
  const std::vector<std::string> args = {"--run",      kCedar,        "--uncertainty", "300",
                                         "--vary",     "4=0.3,9=0.5", "--seed",        "7",
                                         "--standard", "0.5,40,10",   "--standard",    "5"};
  const Outcome text = Headless(args);
  ASSERT_EQ(text.status, 0) << text.err;
  const json j = JsonOf(args);
  const json& u = j["uncertainty"];
  EXPECT_EQ(u["runs"], 300);
  EXPECT_EQ(u["seed"], 7);
  EXPECT_EQ(u["vary"][1]["label"], "Water Column Partition Coefficient");
  const json& e = u["exceedances"];
  ASSERT_EQ(e.size(), 2u);
  // Rebuilds the text's sentence from the JSON fields, so one search checks the count, the
  // probability and the standard error together.
  const std::string first = "exceeded in " + std::to_string(e[0]["runsExceeding"].get<int>()) +
                            " of 300 runs, probability " + Short(e[0]["probability"]) +
                            " (standard error " + Short(e[0]["standardError"]) + ")";
  EXPECT_TRUE(Contains(text.out, first)) << first << "\n" << text.out;
  // Makes sure this standard really is exceeded in some runs, the case in which the upper bound is
  // null.
  EXPECT_GT(e[0]["runsExceeding"].get<int>(), 0);
  EXPECT_TRUE(e[0]["upperBound95"].is_null());
  // None of the runs reaches 5: the bound, not a standard error of 0.
  EXPECT_EQ(e[1]["runsExceeding"], 0);
  // 3/N with N = 300 is 0.01, the nearest double to it, so exact equality holds.
  EXPECT_EQ(e[1]["upperBound95"].get<double>(), 0.01);
  EXPECT_TRUE(Contains(text.out, "one-sided 95 % upper bound 0.01, 3/N")) << text.out;
  EXPECT_TRUE(Contains(text.out, "median " + Short(u["downstream"]["p50"]))) << text.out;
}

TEST(JsonOutput, CalibrationMultipliersAreTheTextsValues) {
  const std::string file = testing_support::Fixture("mill_creek_c2.qm3").string();
  const std::vector<std::string> args = {"--run", file, "--calibrate", "4,7", "--seed", "3"};
  const Outcome text = Headless(args);
  ASSERT_EQ(text.status, 0) << text.err;
  const json j = JsonOf(args);
  EXPECT_EQ(j["mode"], "calibrate");
  const json& c = j["calibration"];
  ASSERT_EQ(c["groups"].size(), 2u);
  for (const json& g : c["groups"]) {
    const std::string label = g["label"];
    // The start of the group's table row: its number right-justified in five columns, two blanks,
    // then the label. Group 4 gives four blanks, "4", two blanks and its label.
    const std::string row =
        output::RightJustified(std::to_string(g["group"].get<int>()), 5) + "  " + label;
    bool found = false;
    for (const std::string& line : Lines(text.out)) {
      if (!line.starts_with(row)) continue;
      found = true;
      // Cutting off the whole prefix first makes the multiplier word 0, however many words the
      // label has.
      EXPECT_EQ(Words(line.substr(row.size()))[0],
                model::SignificantText(g["multiplier"].get<double>(), 7))
          << line;
    }
    EXPECT_TRUE(found) << row << "\n" << text.out;
  }
  EXPECT_EQ(c["groups"][0]["label"], "Total Decay Rate");
  EXPECT_TRUE(Contains(text.out,
                       model::SignificantText(c["objective"]["after"].get<double>(), 6) + " after"))
      << text.out;
  // Compares the number of entries before and after, not their values.
  EXPECT_EQ(c["fitAfter"].size(), c["fitBefore"].size());
}

TEST(JsonOutput, TheOtherModesGiveTheirSetsAndStandards) {
  const json sens = JsonOf({"--run", kCedar, "--sensitivity", "1=10"});
  EXPECT_EQ(sens["mode"], "sensitivity");
  ASSERT_EQ(sens["sets"].size(), 3u);
  EXPECT_EQ(sens["sets"][0]["name"], "Baseline Simulation");
  // Set 1 is the one the changes are measured from, so its own change is null rather than 0.
  EXPECT_TRUE(sens["sets"][0]["changeFromSet1Percent"].is_null());
  const Outcome text = Headless({"--run", kCedar, "--sensitivity", "1=10"});
  EXPECT_TRUE(Contains(text.out, Short(sens["sets"][1]["totalWaterAtEnd"]))) << text.out;

  const json multiple = JsonOf({"--run", kCedar, Example("cedar_river_upgrade.qm3").string()});
  EXPECT_EQ(multiple["mode"], "multiple");
  EXPECT_EQ(multiple["files"].size(), 2u);
  EXPECT_EQ(multiple["sets"].size(), 2u);

  // The same --standard option without --allocate gives mode "allocation", not "allowable".
  // Discharge 2 on the command line is index 1 in the JSON.
  const json alloc = JsonOf({"--run", kCedar, "--standard", "0.3", "--discharge", "2=8.5"});
  EXPECT_EQ(alloc["mode"], "allocation");
  EXPECT_EQ(alloc["discharges"][1]["concentration"], 8.5);
  const json& s = alloc["standards"][0];
  const Outcome allocText =
      Headless({"--run", kCedar, "--standard", "0.3", "--discharge", "2=8.5"});
  EXPECT_TRUE(Contains(allocText.out, "(highest " + Short(s["highest"]) + " at river mile " +
                                          Short(s["highestMile"]) + ")"))
      << allocText.out;
  EXPECT_EQ(s["exceeded"], true);
  EXPECT_TRUE(Contains(allocText.out,
                       "exceeded from river mile " + Short(s["exceededFrom"][0]["fromMile"])))
      << allocText.out;
}

TEST(JsonOutput, TextThatIsNotUtf8IsWrittenWithReplacementCharacters) {
  TempDir dir;
  std::string text = ReadFile(kCedar);
  const std::size_t at = text.find("Cedar City WWTP");
  ASSERT_NE(at, std::string::npos);
  // Overwrites the five bytes of "Cedar" with three. B5 is a continuation byte with no lead byte
  // before it, and FF cannot occur in UTF-8 at all.
  text.replace(at, 5, "C\xB5\xFF");
  const fs::path file = dir.Write("latin1.qm3", text);
  const json j = JsonOf({"--run", file.string(), "--standard", "0.6", "--allocate"});
  const std::string name = j["allowable"]["discharges"][0]["name"];
  // EF BF BD is U+FFFD, the replacement character, here standing for the B5. JsonOf's parse has
  // already shown that the output as a whole is valid UTF-8.
  EXPECT_TRUE(name.starts_with("C\xEF\xBF\xBD")) << name;
}

TEST(JsonOutput, ARunThatFailsWritesNoJsonAndOptionsAreChecked) {
  TempDir dir;
  const fs::path out = dir.path() / "out.json";
  const Outcome o =
      Headless({"--run", (dir.path() / "missing.qm3").string(), "--json", out.string()});
  EXPECT_EQ(o.status, 1);
  EXPECT_FALSE(fs::exists(out));
  // Works on a copy, so that a failure of this check would overwrite the temporary file and not
  // the shared example.
  const fs::path river = dir.Write("river.qm3", ReadFile(kCedar));
  // The output path is the model file itself: the run must be refused with the model left byte for
  // byte as it was.
  const Outcome over = Headless({"--run", river.string(), "--json", river.string()});
  EXPECT_EQ(over.status, 1);
  EXPECT_EQ(ReadFile(river), ReadFile(kCedar));
  ExpectUsageError({"--json", "x.json"}, "--json needs --run FILE");
  // The file names in these cases are not created by the test; what is checked is the message for
  // each combination of options.
  ExpectUsageError({"--run", "r.qm3", "--json", "-", "--csv", "-"},
                   "--json - and --csv - would both write to standard output");
  ExpectUsageError({"--run", "r.qm3", "--json", "a.out", "--csv", "a.out"},
                   "--csv and --json name the same file");
  ExpectUsageError({"--run", "r.qm3", "--json", "a", "--json", "b"},
                   "--json may be given only once");
  ExpectUsageError({"--run", "r.qm3", "--json", "-", "--report", "r.pdf"},
                   "--json - with --report");
}

}  // namespace
