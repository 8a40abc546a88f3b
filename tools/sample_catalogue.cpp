// SPDX-License-Identifier: MIT
#include "tools/sample_catalogue.h"

#include "catalogue/data_file.h"
#include "platform/codepage.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <stdexcept>
#include <vector>

namespace qs {

namespace {

// splitmix64: fixed arithmetic, so the sample is the same on every machine and library.
class Random {
public:
    // The seed is mixed into a fixed starting state, so equal seeds give equal sequences.
    explicit Random(unsigned seed) : state_(0x9E3779B97F4A7C15ull ^ seed) {}
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // below takes a remainder to land in 0 to n-1; chance(p) is true for p draws in 1000, so
    // chance(400) holds about 40% of the time.
    std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }
    bool chance(int perThousand) { return below(1000) < static_cast<std::size_t>(perThousand); }
    template <typename T>
    const T& pick(const std::vector<T>& from) {
        return from[below(from.size())];
    }

private:
    std::uint64_t state_;
};

std::vector<Text> gbkWords(std::initializer_list<const char*> words) {
    std::vector<Text> out;
    for (const char* w : words) out.push_back(gbk(w));
    return out;
}

// None of these contains the rare or the common word, nor a category word.
const std::vector<Text>& chineseWords() {
    // Built once on first use and kept for the process, so pick can return references into it.
    static const auto words = gbkWords(
        {"海边", "城市", "恋人", "秘密",   "旅行", "午后",   "少女",   "学园", "故事",   "温泉",   "记忆",
         "星空", "雨夜", "咖啡", "图书馆", "校园", "周末",   "约定",   "花火", "列车",   "东京",   "北海道",
         "清晨", "黄昏", "邻居", "同学",   "老师", "办公室", "假期",   "初恋", "告白",   "重逢",   "旅馆",
         "山间", "小镇", "白色", "蓝色",   "红色", "梦想",   "奇迹",   "未来", "永远",   "心跳",   "微笑",
         "眼泪", "季节", "春天", "秋天",   "冬天", "月光",   "阳光",   "海风", "森林",   "湖畔",   "屋顶",
         "窗边", "书店", "车站", "港口",   "灯塔", "天空",   "第一次", "最后", "完全版", "特别篇", "精选",
         "纪念", "新人", "出道", "限定",   "独家", "珍藏",   "姐姐",   "妹妹", "青春",   "物语",   "日记",
         "约会", "派对", "舞会", "演唱会", "偶像", "模特",   "空姐"});
    return words;
}

const std::vector<Text>& kanaWords() {
    static const auto words =
        gbkWords({"さくら", "ひまわり", "ないしょ", "はじめて", "おねがい", "ありがとう", "すき", "まつり",
                  "カフェ", "メイド", "スペシャル", "ドラマ", "ベスト", "アイドル", "ナース", "オフィス",
                  "ホテル", "ビキニ", "リゾート"});
    return words;
}

const std::vector<Text>& asciiWords() {
    static const std::vector<Text> words = {"HD",     "4K",  "Vol.2", "Vol.3",      "Special", "Best",
                                            "Remix",  "SP",  "Part1", "Collection", "Live",    "Premium",
                                            "Summer", "DVD", "BD",    "Deluxe"};
    return words;
}

std::vector<std::string> codePrefixes(Random& random) {
    // A few hundred distinct prefixes of two to five capitals.
    std::set<std::string> seen;
    std::vector<std::string> prefixes;
    // Draws until 320 distinct prefixes exist, and the set rejects repeats; lengths are 2 plus 0
    // to 3. How many draws this takes depends on the repeats, and it runs on the same generator
    // before any record, so every later value depends on it.
    while (prefixes.size() < 320) {
        std::string p;
        const std::size_t length = 2 + random.below(4);
        for (std::size_t i = 0; i < length; ++i) p += static_cast<char>('A' + random.below(26));
        if (seen.insert(p).second) prefixes.push_back(p);
    }
    return prefixes;
}

Text title(Random& random) {
    Text t;
    // Five to eleven words, each after the first preceded by a space 40% of the time; kind 0–5
    // picks Chinese, 6–7 kana and 8–9 ASCII, a 6:2:2 split.
    const std::size_t words = 5 + random.below(7);
    for (std::size_t i = 0; i < words; ++i) {
        if (i) t += random.chance(400) ? " " : "";
        const std::size_t kind = random.below(10);
        if (kind < 6)
            t += random.pick(chineseWords());
        else if (kind < 8)
            t += random.pick(kanaWords());
        else
            t += random.pick(asciiWords());
    }
    // The words of known frequency go in front of a random word of the title.
    if (random.chance(100)) t = sampleCommonWord() + t;
    // chance(1) adds the rare word to about 1 title in 1000, just as chance(100) above puts the
    // common word on about 10%.
    if (random.chance(1)) t += sampleRareWord();
    return t;
}

// A cut position near `target` inside an entry code: codes are ASCII, so the cut splits no
// character, and the record around it runs across the two parts.
std::size_t cutInsideRecord(const Text& text, std::size_t target) {
    static const Text opening = gbk("/番号");
    // Takes the first code opening at or after target, else the last one before it; the cut falls
    // two bytes past the opening, after the code's first two capitals and so still inside the
    // code. With no opening the cut is target clamped to the text size, so empty text cuts at 0.
    std::size_t at = text.find(opening, target);
    if (at == std::string::npos) at = text.rfind(opening, target);
    return at == std::string::npos ? std::min(text.size(), target) : at + opening.size() + 2;
}

void writeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Failure throws here, which the tool's sample command turns into an error message naming the
    // folder.
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

} // namespace

Text sampleRareWord() {
    return gbk("萤火虫");
}
Text sampleCommonWord() {
    return gbk("夏日");
}

TextList sampleCategories() {
    return gbkWords({"剧情", "喜剧", "动作", "爱情", "悬疑", "科幻", "动画", "纪录"});
}

std::string sampleCoverBase() {
    return "http://127.0.0.1:18080/covers/";
}

Text sampleCatalogueText(int records, unsigned seed, const std::string& coverBase) {
    // Every value comes from this one generator in a fixed order: the prefixes first, then for
    // each record its prefix, number, date, title and categories. A given count and seed therefore
    // fix every byte.
    Random random(seed);
    const std::vector<std::string> prefixes = codePrefixes(random);
    const TextList categories = sampleCategories();
    static const Text name[2] = {gbk("/名字"), gbk("名字/")};
    static const Text code[2] = {gbk("/番号"), gbk("番号/")};
    static const Text kind[2] = {gbk("/类型"), gbk("类型/")};
    static const Text date[2] = {gbk("/日期"), gbk("日期/")};
    static const Text cover[2] = {gbk("/图片"), gbk("图片/")};
    Text text;
    // Reserves about 170 bytes per record; a count of zero or less reserves nothing and produces
    // empty text.
    text.reserve(static_cast<std::size_t>(records > 0 ? records : 0) * 170);
    for (int i = 0; i < records; ++i) {
        // Records are joined by CRLF, with none after the last.
        if (i) text += "\r\n";
        const std::string& prefix = random.pick(prefixes);
        char number[16];
        std::snprintf(number, sizeof number, "%03u", static_cast<unsigned>(1 + random.below(999)));
        const std::string entryCode = prefix + "-" + number;
        char day[16];
        // Years run 2005–2024, and days stop at 28 so that every month gives a real date.
        std::snprintf(day, sizeof day, "%04u-%02u-%02u", static_cast<unsigned>(2005 + random.below(20)),
                      static_cast<unsigned>(1 + random.below(12)),
                      static_cast<unsigned>(1 + random.below(28)));
        text += name[0] + title(random) + name[1];
        text += code[0] + entryCode + code[1];
        text += kind[0] + random.pick(categories);
        // A second category is added 40% of the time and may repeat the first.
        if (random.chance(400)) text += " " + random.pick(categories);
        text += kind[1];
        text += date[0] + day + date[1];
        std::string file = prefix + number + "pl.jpg";
        // The file name is the code without its dash, lowercased in ASCII only: prefix ABP with
        // number 123 gives abp123pl.jpg.
        for (auto& c : file) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        text += cover[0] + coverBase + file + cover[1];
    }
    return text;
}

void writeSampleCatalogue(const std::string& dir, int records, unsigned seed) {
    writeSampleCatalogue(dir, records, seed, sampleCoverBase());
}

void writeSampleCatalogue(const std::string& dir, int records, unsigned seed, const std::string& coverBase) {
    const std::filesystem::path folder(dir);
    std::filesystem::create_directories(folder);
    // key.ini holds the two header lines and then the categories, each line ending in CRLF, sealed
    // like the parts.
    Text keys = gbk("关键词\r\n高级查找\r\n");
    for (const Text& c : sampleCategories()) keys += c + "\r\n";
    writeFile(folder / "key.ini", encryptDataFile(ByteString(keys), dataFilePassword()).str());

    const Text text = sampleCatalogueText(records, seed, coverBase);
    const std::size_t first = cutInsideRecord(text, text.size() / 3);
    // max keeps second from falling before first, so no substring length underflows: with a single
    // record both searches find the same opening, second equals first, and the middle part is
    // empty.
    const std::size_t second = std::max(first, cutInsideRecord(text, text.size() * 2 / 3));
    const std::string parts[3] = {text.substr(0, first), text.substr(first, second - first),
                                  text.substr(second)};
    for (int i = 0; i < 3; ++i) {
        writeFile(folder / (std::to_string(i + 1) + ".ini"),
                  encryptDataFile(ByteString(parts[i]), dataFilePassword()).str());
    }
}

} // namespace qs
