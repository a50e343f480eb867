// The page and the seven workloads of bench_match, shared with bench_cli_match: a 5 MB
// HTML page with Chinese text, generated the same way every run, and the patterns run over
// it.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "generator/generate.h"
#include "generator/target_list.h"
#include "text/codepage.h"

namespace xlt::bench {

struct Workload {
    const char* name;
    std::string pattern;  // UTF-8
};

// The last workload's pattern is made by the expression generator from the page's first
// table row (see generated_pattern).
inline std::vector<Workload> match_workloads() {
    return {
        {"td lazy", "<td>(.*?)</td>"},
        {"date", "\\d{4}\\-\\d{2}\\-\\d{2}"},
        {"link", "<a href=\"([^\"]*)\">([\\S\\s]*?)</a>"},
        {"table row", "<tr[^>]*>([\\S\\s]*?)</tr>"},
        {"literal", "库存紧张"},
        {"alternation", "价格|数量|日期|备注"},
        {"generated", ""},
    };
}

// A deterministic pseudo-random sequence (64-bit LCG).
struct Lcg {
    unsigned long long state = 0x2545F4914F6CDD1DULL;
    unsigned next(unsigned n) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<unsigned>((state >> 33) % n);
    }
};

// An HTML page of about `bytes` GBK bytes: a product table with Chinese names, dates,
// links and prices, and paragraphs of Chinese prose with full-width punctuation.
inline std::string make_page_utf8(std::size_t gbk_bytes) {
    static const std::vector<std::string> words = {
        "商品", "价格", "数量", "日期", "备注", "北京",   "上海", "广州", "深圳", "杭州",
        "新款", "特价", "包邮", "正品", "促销", "会员",   "积分", "优惠", "库存", "发货",
        "手机", "电脑", "耳机", "键盘", "鼠标", "显示器", "茶叶", "咖啡", "图书", "文具",
        "紧张", "充足", "预售", "现货", "退换", "保修",   "客服", "评价", "销量", "品牌"};
    static const std::vector<std::string> punct = {"，", "。", "；", "：", "！", "？", "、"};
    Lcg rng;
    std::string page =
        "<!DOCTYPE html>\n<html>\n<head><meta charset=\"gbk\"><title>商品列表</title></head>\n"
        "<body>\n<table class=\"list\">\n";
    std::size_t gbk = page.size();  // close enough: counted below per piece
    auto add = [&](const std::string& piece) {
        page += piece;
        for (std::size_t i = 0; i < piece.size(); ++i) {
            const auto c = static_cast<unsigned char>(piece[i]);
            if (c < 0x80) {
                ++gbk;
            } else if (c >= 0xE0) {
                gbk += 2;  // a three-byte UTF-8 CJK character is two GBK bytes
            }
        }
    };
    for (unsigned row = 1; gbk < gbk_bytes; ++row) {
        std::string name;
        for (int w = 0; w < 2 + static_cast<int>(rng.next(3)); ++w) {
            name += words[rng.next(words.size())];
        }
        char date[16];
        std::snprintf(date, sizeof date, "%04u-%02u-%02u", 2015 + rng.next(10), 1 + rng.next(12),
                      1 + rng.next(28));
        add("<tr class=\"row" + std::to_string(row % 2) + "\"><td class=\"num\">" +
            std::to_string(row) + "</td><td>" + name + "</td><td>" + date +
            "</td><td><a href=\"/goods/" + std::to_string(rng.next(100000)) + ".html\">" + name +
            "详情</a></td><td>" + std::to_string(1 + rng.next(9999)) + "元</td></tr>\n");
        if (row % 25 == 0) {
            std::string prose = "<tr><td colspan=\"5\"><p>";
            for (int s = 0; s < 12; ++s) {
                prose += words[rng.next(words.size())];
                if (rng.next(3) == 0) {
                    prose += punct[rng.next(punct.size())];
                }
            }
            add(prose + "</p></td></tr>\n");
        }
    }
    add("</table>\n</body>\n</html>\n");
    return page;
}

// The text between the first `open` at or after `from` and the next `close`.
inline std::string between(const std::string& s, const std::string& open, const std::string& close,
                           std::size_t& from) {
    const std::size_t start = s.find(open, from) + open.size();
    const std::size_t end = s.find(close, start);
    from = end + close.size();
    return s.substr(start, end - start);
}

// The generator's expression for the first two cells of a product row (its number and
// its name as targets, groups on), as the window would make it from that sample.
inline std::string generated_pattern(const std::string& page_utf8) {
    const std::size_t at = page_utf8.find("<td class=\"num\">");
    std::size_t from = at;
    const std::string number = between(page_utf8, "\">", "</td>", from);
    const std::string name = between(page_utf8, "<td>", "</td>", from);
    const std::string sample = page_utf8.substr(at, from - at);
    const std::vector<xlt::generator::TargetEntry> rows = {
        {text::utf8_to_gbk(number), xlt::Text(xlt::generator::kAttributeKinds[1].name)},
        {text::utf8_to_gbk(name), xlt::Text(xlt::generator::kAttributeKinds[0].name)}};
    return text::gbk_to_utf8(
        xlt::generator::generate_expression(text::utf8_to_gbk(sample), rows, true));
}

}  // namespace xlt::bench
