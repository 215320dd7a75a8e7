#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

#include "book_fixture.h"
#include "exchange/csv.h"

using namespace core;
using Records = std::vector<csv::Record>;

// The name also becomes part of the test's name, so it must be unique in the table and use only
// letters, digits and underscores.
struct ParseCase {
    const char* name;
    std::string text;
    Records want;
};
// GoogleTest picks this up by overload and prints the name; otherwise it would dump the bytes of
// the struct.
void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }

class CsvParse : public testing::TestWithParam<ParseCase> {};

TEST_P(CsvParse, ReadsRecords) {
    EXPECT_EQ(csv::parse(GetParam().text, "in.csv"), GetParam().want);
}

// A quote is special only at the start of a field, so 5" pipe stays as it is. An empty line gives
// no record, while ",," gives one of three empty fields. The byte order mark is a literal of its
// own because \xBF followed directly by "da" would be read as one longer hex escape.
INSTANTIATE_TEST_SUITE_P(
    Cases, CsvParse,
    testing::Values(
        ParseCase{"plain_lf", "a,b\n1,2\n", {{"a", "b"}, {"1", "2"}}},
        ParseCase{"crlf_and_no_final_break", "a,b\r\n1,2", {{"a", "b"}, {"1", "2"}}},
        ParseCase{"lone_cr", "a\r1\r", {{"a"}, {"1"}}},
        ParseCase{"quoted_comma", "x,\"500,000\"\n", {{"x", "500,000"}}},
        ParseCase{"doubled_quote", "\"say \"\"hi\"\"\"\n", {{"say \"hi\""}}},
        ParseCase{"break_inside_quotes", "\"two\r\nlines\",z\n", {{"two\r\nlines", "z"}}},
        ParseCase{"bom_dropped", "\xEF\xBB\xBF" "date,amount\n", {{"date", "amount"}}},
        ParseCase{"empty_lines_skipped", "\n\na\r\n\r\n\nb\n\n", {{"a"}, {"b"}}},
        ParseCase{"commas_only_is_a_record", ",,\n", {{"", "", ""}}},
        ParseCase{"quoted_empty_is_a_record", "\"\"\n", {{""}}},
        ParseCase{"empty_fields_kept", "a,,c,\n", {{"a", "", "c", ""}}},
        ParseCase{"quote_inside_unquoted_kept", "5\" pipe,x\n", {{"5\" pipe", "x"}}},
        ParseCase{"blanks_kept_raw", " a , b \n", {{" a ", " b "}}},
        ParseCase{"utf8_text", "Café,Кампала,🌽\n", {{"Café", "Кампала", "🌽"}}},
        ParseCase{"nothing", "", {}}),
    [](const auto& info) { return std::string(info.param.name); });

// The message is compared whole, so a change of wording in the parser has to be repeated in the
// table.
struct BadCase {
    const char* name;
    std::string text;
    std::string message;
};
void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }

class CsvBad : public testing::TestWithParam<BadCase> {};

TEST_P(CsvBad, FailsNamingFileAndLine) {
    try {
        csv::parse(GetParam().text, "/data/in.csv");
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()), GetParam().message);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CsvBad,
    testing::Values(
        BadCase{"latin1_byte", "a\nb\n\xE9t\xE9\n", "/data/in.csv: line 3 is not valid UTF-8 text."},
        BadCase{"overlong_slash", "a\xC0\xAF\n", "/data/in.csv: line 1 is not valid UTF-8 text."},
        BadCase{"surrogate", "a\n\xED\xA0\x80\n", "/data/in.csv: line 2 is not valid UTF-8 text."},
        BadCase{"truncated_sequence", "a\r\nb\xE2\x82", "/data/in.csv: line 2 is not valid UTF-8 text."},
        BadCase{"unterminated_quote", "a\nb,\"open\nstill open\n",
                "/data/in.csv: line 2 has a quoted field that is never closed."},
        BadCase{"text_after_quote", "a\n\"x\"y,1\n",
                "/data/in.csv: line 2 has text after the closing quote of a field."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CsvWrite, ValuesInTheirWrittenForm) {
    // A double is written with the fewest digits that read back as the same number, and a whole
    // one keeps ".0" to differ from an integer. Exponents begin at 1e16 upwards and below 0.0001:
    // 1e15 is still written out, 0.00001 becomes 1e-05.
    struct {
        Value v;
        std::string want;
    } cases[] = {
        {Value(500000.0), "500000.0"},
        {Value(0.0), "0.0"},
        {Value(-1500.0), "-1500.0"},
        {Value(0.1), "0.1"},
        {Value(1234.56), "1234.56"},
        {Value(1e20), "1e+20"},
        {Value(1e16), "1e+16"},
        {Value(1e15), "1000000000000000.0"},
        {Value(123456789.125), "123456789.125"},
        {Value(0.0001), "0.0001"},
        {Value(0.00001), "1e-05"},
        {Value(-1.5e-7), "-1.5e-07"},
        {Value(0.1 + 0.2), "0.30000000000000004"},
        {Value(-0.0), "-0.0"},
        {Value(42), "42"},
        {Value(-7LL), "-7"},
        {Value("text, as is"), "text, as is"},
        {Value(), ""},
    };
    for (const auto& c : cases) EXPECT_EQ(csv::value_text(c.v), c.want);
}

TEST(CsvWrite, QuotesOnlyWhenNeeded) {
    // A comma, a quote, a line feed or a carriage return forces quotes, and inner quotes are
    // doubled. The empty field and the number 3 stay bare.
    EXPECT_EQ(csv::record({"plain", "a,b", "say \"hi\"", "two\nlines", "cr\r", "", 3}),
              "plain,\"a,b\",\"say \"\"hi\"\"\",\"two\nlines\",\"cr\r\",,3\r\n");
}

TEST(CsvWrite, WrittenRecordsReadBack) {
    std::vector<Value> rec = {"a,b", "q\"q", "l\r\nm", "", " pad "};
    // Two records are joined without anything between them, so each must bring its own line end.
    auto back = csv::parse(csv::record(rec) + csv::record(rec), "x");
    // An assertion, not an expectation, because back[0] would be out of range on an empty result.
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0], (csv::Record{"a,b", "q\"q", "l\r\nm", "", " pad "}));
}

TEST(CsvFile, WriterReplacesAFileAndReaderReadsIt) {
    std::string dir = testing_support::make_temp_dir();
    std::string path = dir + "/out.csv";
    // Longer than the new text on purpose: a writer that only overwrote from the start would leave
    // a tail behind.
    std::ofstream(path) << "old content that is longer than the new one\n";
    {
        csv::Writer w(path);
        w.write({"h1", "h2"});
        w.write({1, 2.5});
        w.close();
    }
    // The exact bytes are checked first, so a mistake shared by writer and reader cannot cancel
    // itself out below.
    EXPECT_EQ(testing_support::read_file(path), "h1,h2\r\n1,2.5\r\n");
    EXPECT_EQ(csv::read_file(path), (Records{{"h1", "h2"}, {"1", "2.5"}}));
    std::filesystem::remove_all(dir);
}

TEST(CsvFile, UnreadableAndUnwritablePathsRaiseTheSystemMessage) {
    std::string dir = testing_support::make_temp_dir();
    const std::string fifo = dir + "/pipe.csv";
    // The fifo must really exist, or its case would get the message for a missing path.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct {
        std::string path, message;
    } cases[] = {
        {"/nonexistent-dir/in.csv", "No such file or directory: /nonexistent-dir/in.csv"},
        {dir, "Not a regular file: " + dir},  // must not read as an empty file
        {fifo, "Not a regular file: " + fifo},  // with no writer, opening it would wait for ever
    };
    for (const auto& c : cases) {
        try {
            csv::read_file(c.path);
            ADD_FAILURE() << c.path;
        } catch (const Error& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
    // The error comes from the constructor, so a caller learns of a bad path before writing any
    // record.
    EXPECT_THROW(csv::Writer("/nonexistent-dir/out.csv"), Error);
    std::filesystem::remove_all(dir);
}

TEST(CsvHeader, FindsColumnsByExactNameAndTrimsValues) {
    // Header names are matched as they stand, with case and blanks, while values are trimmed on
    // the way out: "  income\t" becomes "income". A column that is not found reads as empty text,
    // so has() is the way to tell it from an empty value.
    csv::Header h({"date", "Amount", " memo", "kind"});
    csv::Record r = {" 2026-01-02 ", "5", "x", "  income\t"};
    EXPECT_EQ(h.get(r, "date"), "2026-01-02");
    EXPECT_EQ(h.get(r, "kind"), "income");
    EXPECT_EQ(h.get(r, "amount"), "");  // capitalised in the header
    EXPECT_EQ(h.get(r, "memo"), "");    // blank before the name
    EXPECT_EQ(h.get({"only"}, "kind"), "");  // record shorter than the header
    EXPECT_TRUE(h.has("Amount"));
    EXPECT_FALSE(h.has("amount"));
}

// The same text handed to the reader in two pieces, cut at `cut`, then its end.
Records streamed(const std::string& text, std::size_t cut, const std::string& name) {
    csv::Stream s(name);
    Records out;
    s.feed(text.substr(0, cut), false, out);
    s.feed(text.substr(cut), false, out);
    s.feed("", true, out);
    return out;
}

// A file read piece by piece gives the records of the whole text, wherever a piece ends:
// inside a quoted field, between CR and LF, inside a doubled quote or a UTF-8 character.
TEST_P(CsvParse, ReadsTheSameRecordsInPiecesCutAnywhere) {
    const std::string& text = GetParam().text;
    for (std::size_t cut = 0; cut <= text.size(); ++cut)
        EXPECT_EQ(streamed(text, cut, "in.csv"), GetParam().want) << "cut at " << cut;
    csv::Stream bytewise("in.csv");
    Records out;
    for (char c : text) bytewise.feed(std::string(1, c), false, out);
    bytewise.feed("", true, out);
    EXPECT_EQ(out, GetParam().want);
}

TEST_P(CsvBad, FailsTheSameInPiecesCutAnywhere) {
    const std::string& text = GetParam().text;
    for (std::size_t cut = 0; cut <= text.size(); ++cut) {
        try {
            streamed(text, cut, "/data/in.csv");
            ADD_FAILURE() << "no error, cut at " << cut;
        } catch (const Error& e) {
            EXPECT_EQ(std::string(e.what()), GetParam().message) << "cut at " << cut;
        }
    }
}
