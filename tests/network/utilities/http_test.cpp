#include "network/utilities/http.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>

#include "tests/support/guard_page.h"

namespace {

using namespace std::string_literals;

const std::string kUploadHeader =
    "POST /upload HTTP/1.1\r\nRange: bytes=5-\r\nContent-Length: 100\r\n"
    "Content-Type: Multipart/Form-Data; Boundary= abc\r\n\r\n";
const std::string kPartHeader = "--abc\r\nContent-Disposition: form-data; name=\"f\"; filename=\"a b.txt\"\r\n\r\n";

struct Parsed {
    uint32_t base = 0;
    uint32_t offset = 777;
    uint64_t length = 777;
    std::string boundary = "untouched";

    bool operator==(const Parsed&) const = default;
};

std::optional<Parsed> Parse(const std::string& message, uint32_t base = 0) {
    const test::GuardedBuffer bytes(message.data(), message.size());
    Parsed out{base};
    ruvo::strutf8 boundary = out.boundary.c_str();
    const uint32_t result =
        ruvohttp_parse_message_header(bytes.data(), bytes.size(), out.base, out.offset, out.length, boundary);
    out.boundary = boundary.view();
    EXPECT_TRUE(result == 1 || out == Parsed{base}) << "a refusal changed its outputs: " << message;
    return result == 1 ? std::optional(out) : std::nullopt;
}

ruvo::strutf8 Message(const std::string& lines) {
    const std::string text = "GET / HTTP/1.1\r\n" + lines;
    return ruvo::strutf8(text.data(), text.size());
}

TEST(Http, BuildsResponseHeaders) {
    const std::string banner = " \r\nServer: JX/1.0.0 (Dorvane) \r\n";
    ruvo::strutf8 header = "old";
    ruvohttp_build_response_header(header, 404, 0, false, false, 0);
    EXPECT_EQ(header.view(), "HTTP/1.1 404 Error" + banner + "Content-Length: 0\r\nConnection: close\r\n\r\n");

    ruvohttp_build_response_header_ex(header, 206, "ETag: 100%s\r\n", 5000000000, true, true, 200);
    EXPECT_EQ(header.view(), "HTTP/1.1 206 OK" + banner +
                                 "Content-Encoding: gzip\r\nContent-Range: bytes 200-4999999999/5000000000\r\n"
                                 "Content-Length: 4999999800\r\nETag: 100%s\r\nConnection: keep-alive\r\n\r\n");
    for (const uint64_t start : {1000, 1001}) {
        ruvohttp_build_response_header(header, 200, 1000, false, false, start);
        EXPECT_EQ(header.view(), "HTTP/1.1 200 OK" + banner + "Content-Length: 0\r\nConnection: close\r\n\r\n");
    }
}

TEST(Http, FindsTheContentOfAMessage) {
    const std::string plain = "PUT / HTTP/1.1\r\ncontent-length : 42\r\n\r\n";
    EXPECT_EQ(Parse(plain + "body", 9), (Parsed{0, uint32_t(plain.size()), 42}));
    const std::string repeated = "PUT / HTTP/1.1\r\nContent-Length:\t 42 \r\nHost: a\r\nCONTENT-LENGTH: 42\r\n\r\n";
    EXPECT_EQ(Parse(repeated), (Parsed{0, uint32_t(repeated.size()), 42})) << "the same length twice";

    const std::string bare = "GET / HTTP/1.1\r\n\r\n";
    EXPECT_EQ(Parse(bare + kUploadHeader + kPartHeader), (Parsed{0, uint32_t(bare.size()), 0})) << "all in the body";

    for (const std::string& part : {kPartHeader, "\0preamble\r\n"s + kPartHeader, "--abc\r\n\r\n"s}) {
        const uint32_t offset = kUploadHeader.size() + part.size();
        EXPECT_EQ(Parse(kUploadHeader + part + "da\r\n\r\nta", 9), (Parsed{9, offset - 9, 100 - part.size(), "abc"}));
    }
}

TEST(Http, RefusesAnUnsoundMessage) {
    const std::string multipart = "POST / HTTP/1.1\r\nContent-Type: multipart/form-data";
    const std::string messages[] = {
        "PUT / HTTP/1.1\r\nContent-Length: 12x\r\n\r\n",
        "PUT / HTTP/1.1\r\nContent-Length: -1\r\n\r\n",
        "PUT / HTTP/1.1\r\nContent-Length:\r\n\r\n",
        "PUT / HTTP/1.1\r\nContent-Length: 1\0 2\r\n\r\n"s,
        "PUT / HTTP/1.1\r\nContent-Length: 18446744073709551616\r\n\r\n",
        // Framed otherwise by a peer that reads the length otherwise.
        "PUT / HTTP/1.1\r\nContent-Length: 0x20\r\n\r\n",
        "PUT / HTTP/1.1\r\nContent-Length: +7\r\n\r\n",
        "PUT / HTTP/1.1\r\nContent-Length: 7\r\nContent-Length: 8\r\n\r\n",
        "PUT / HTTP/1.1\r\ncontent-length : 8\r\nContent-Length: 7\r\n\r\n",
        "PUT / HTTP/1.1\r\nContent-Length: 7\r\nHost: a\r\nContent-Length : 7x\r\n\r\n",
        multipart + "; boundary=abc\r\nContent-Length: 5\r\n\r\n" + kPartHeader,
        multipart + "; boundary=\r\nContent-Length: 500\r\n\r\n--\r\n\r\n",
        multipart + "\r\nContent-Length: 500\r\n\r\nboundary=abc\r\n" + kPartHeader,
        multipart + "; boundary=ABC\r\nContent-Length: 500\r\n\r\n" + kPartHeader,
    };
    for (const std::string& message : messages) {
        EXPECT_EQ(Parse(message), std::nullopt) << message;
    }
    EXPECT_EQ(Parse(kUploadHeader + kPartHeader, 5000), std::nullopt) << "a base beyond the data";
}

TEST(Http, ReadsSingleValues) {
    const std::pair<const char*, const char*> values[] = {
        {"HOST: \t a; b \r\nHost: c\r\n", "a; b"},
        {"Host : last; rest", "last"},
        {"\r\nbody\nHost:b\n", "b"},
        {"Host:\r\nNext: x\r\n", ""},
        {"Host: unfinished", nullptr},
        {"Host:", nullptr},
        {"X-Host: a\r\n", nullptr},
    };
    for (const auto& [lines, expected] : values) {
        ruvo::strutf8 value = "untouched";
        EXPECT_EQ(ruvohttp_get_header_value(Message(lines), "Host", value), expected != nullptr) << lines;
        EXPECT_EQ(value.view(), expected ? expected : "untouched");
    }

    uint32_t number = 0;
    EXPECT_FALSE(ruvohttp_get_header_u32(Message("Age: 4294967296\r\n"), "Age", number));
    EXPECT_TRUE(ruvohttp_get_header_u32(Message("Age: 17\r\n"), "Age", number));
    EXPECT_EQ(number, 17u);

    uint64_t start = 0;
    for (const char* range : {"bytes=-500", "bytes=", "bytes=5", "lines=5-"}) {
        EXPECT_FALSE(ruvohttp_get_range_start(Message("Range: "s + range + "\r\n"), start)) << range;
    }
    EXPECT_TRUE(ruvohttp_get_range_start(Message("Range: Bytes=5000000000-6\r\n"), start));
    EXPECT_EQ(start, 5000000000u);
}

TEST(Http, ReadsFileNames) {
    ruvo::strutf8 name;
    EXPECT_FALSE(ruvohttp_get_disposition_filename(Message("Content-Disposition: name=\"f\"\r\n"), name));
    EXPECT_FALSE(ruvohttp_get_disposition_filename(Message("Content-Disposition: filename=\"a\r\n\"\r\n"), name));
    EXPECT_TRUE(ruvohttp_get_disposition_filename(Message(kPartHeader), name));
    EXPECT_EQ(name.view(), "a b.txt");

    const std::pair<const wchar_t*, const wchar_t*> paths[] = {
        {L"c:\\a/b\\c.txt", L"c.txt"}, {L"a\\b/c", L"c"}, {L"plain", L"plain"}, {L"folder/", L""}};
    for (const auto& [path, expected] : paths) {
        ruvo::strutf16 text = path;
        EXPECT_TRUE(ruvohttp_path_file_name(text, text));
        EXPECT_STREQ(text.c_str(), expected);
    }
    ruvo::strutf16 empty;
    EXPECT_FALSE(ruvohttp_path_file_name(empty, empty));
}

TEST(Http, SurvivesCutAndDamagedInput) {
    const std::string whole = kUploadHeader + kPartHeader;
    for (size_t length = 0; length < whole.size(); ++length) {
        EXPECT_EQ(Parse(whole.substr(0, length)), std::nullopt) << length;
    }

    std::minstd_rand random;
    const std::string harmful = "\0\r\n\"-=:; 9\xFF"s;
    for (int round = 0; round < 5000; ++round) {
        std::string damaged = whole + "data";
        for (int i = 0; i < 3; ++i) {
            damaged.replace(random() % damaged.size(), random() % 4, 1, harmful[random() % harmful.size()]);
        }
        if (const auto parsed = Parse(damaged)) {
            EXPECT_LE(parsed->offset, damaged.size()) << damaged;
            EXPECT_LT(parsed->length, 1000000u) << damaged;
        }
        const ruvo::strutf8 cut(damaged.data(), 1 + random() % damaged.size());
        ruvo::strutf8 name;
        uint64_t start;
        ruvohttp_get_range_start(cut, start);
        if (ruvohttp_get_disposition_filename(cut, name)) {
            EXPECT_NE(cut.view().find(name.view()), std::string::npos) << damaged;
        }
    }
}

}  // namespace
