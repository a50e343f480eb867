// Pages of records as users paste them (HTML lists and tables, nested markup, definition
// lists, JSON, logs, CR LF text, full-width punctuation), each with one record copied as
// the sample, that record's fields as the targets, and every record's true fields. Shared
// by the generation tests and bench/bench_generate.cpp.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "generator/target_list.h"
#include "match/regex_object.h"
#include "support/gbk.h"
#include "text/codepage.h"

namespace xlt::corpus {

using xlt::test::G;

// One test page with its answer key: the sample is one record's rendering, rows pair each picked
// field's text with its kind, and each record's truth holds its picked fields in the same order as
// rows.
struct Case {
    std::string name;
    Text page;                                 // GBK, CR LF
    Text sample;                               // one record of the page
    std::vector<generator::TargetEntry> rows;  // in the order they stand in the sample
    std::vector<std::vector<Text>> records;    // every record's true fields, in page order
};

using Fields = std::vector<std::string>;  // UTF-8

// A page: head, every record rendered, tail (all UTF-8, "\n" for a line break, written as
// CR LF). The sample is record `chosen`; the targets are its fields `picked`, with kinds.
inline Case make_case(std::string name, const std::string& head, const std::vector<Fields>& data,
                      const std::function<std::string(const Fields&)>& render,
                      const std::string& tail, std::size_t chosen,
                      const std::vector<std::pair<std::size_t, std::string>>& picked) {
    // Turns each newline into CR LF on the UTF-8 text and converts the result to GBK. Every stored
    // text passes through it, so page, sample, rows and records compare byte for byte.
    auto crlf = [](const std::string& text) {
        std::string out;
        for (const char c : text) {
            out += c == '\n' ? std::string("\r\n") : std::string(1, c);
        }
        return G(out);
    };
    Case c;
    c.name = std::move(name);
    // The page is built up in UTF-8 and converted once at the end.
    std::string page = head;
    for (const Fields& fields : data) {
        page += render(fields);
        std::vector<Text> truth;
        // Truth follows the order of picked, not the field order, so it lines up with rows.
        for (const auto& [field, kind] : picked) {
            truth.push_back(crlf(fields[field]));
        }
        c.records.push_back(std::move(truth));
    }
    page += tail;
    c.page = crlf(page);
    // The sample is rendered again from the chosen record, so it is the same text as that record's
    // part of the page. chosen and every picked index must be in range, since [] does not check
    // them.
    c.sample = crlf(render(data[chosen]));
    for (const auto& [field, kind] : picked) {
        c.rows.push_back({crlf(data[chosen][field]), G(kind)});
    }
    return c;
}

// Each list is built once on its first call and returned by reference; the names stay UTF-8 until
// a page is made.
inline const std::vector<std::string>& cities() {
    static const std::vector<std::string> v = {"北京", "上海", "广州", "深圳", "杭州", "南京",
                                               "成都", "武汉", "西安", "重庆", "天津", "苏州"};
    return v;
}
inline const std::vector<std::string>& people() {
    static const std::vector<std::string> v = {"张伟", "王芳", "李娜", "刘洋", "陈静", "杨磊",
                                               "赵敏", "黄强", "周杰", "吴婷", "徐明", "孙丽"};
    return v;
}
inline const std::vector<std::string>& goods() {
    static const std::vector<std::string> v = {
        "华为 Mate 60 Pro", "小米14 Ultra", "OPPO Find X7",       "vivo X100",
        "荣耀Magic6",       "一加12",       "iPhone 15（256GB）", "红米K70",
        "真我GT5",          "魅族21",       "努比亚Z60",          "索尼Xperia 1"};
    return v;
}
inline const std::vector<std::string>& chapters() {
    // Thirty chapter names, one for each link of the documentation menu.
    static const std::vector<std::string> v = {
        "入门",     "安装与配置", "第一个程序", "变量和常量", "数据类型",   "流程控制",
        "子程序",   "数组",       "文本处理",   "文件读写",   "网络通信",   "多线程",
        "数据库",   "界面设计",   "调试技巧",   "常见问题",   "正则表达式", "编码转换",
        "打包发布", "附录A",      "附录B",      "更新日志",   "命令参考",   "支持库",
        "模块开发", "DLL调用",    "COM对象",    "API速查",    "示例合集",   "致谢"};
    return v;
}

// Each block builds its records, a renderer, and a head and tail, then adds one or more cases.
// Cases that share a page pick different sample records and fields, so one layout is tried with
// different targets.
inline std::vector<Case> build_corpus() {
    std::vector<Case> out;
    const auto& city = cities();
    const auto& who = people();
    const auto& good = goods();
    const auto& chapter = chapters();

    // 1-3: a documentation menu of 30 links, a few other links around it.
    {
        std::vector<Fields> data;
        for (std::size_t i = 0; i < chapter.size(); ++i) {
            data.push_back({"/docs/" + std::to_string(i + 1) + ".html", chapter[i]});
        }
        // The first link gets a name unlike the numbered ones, and it is the sample of the first
        // and fourth cases.
        data[0][0] = "/docs/intro.html";
        // Head and tail hold links of other classes around the menu; matching them would cost
        // exact in extract.
        const std::string head =
            "<!DOCTYPE html>\n<html>\n<head><meta "
            "charset=\"gbk\"><title>易语言教程</title></head>\n"
            "<body>\n<div class=\"top\"><a class=\"logo\" href=\"/\">首页</a> "
            "<a class=\"login\" href=\"/login\">登录</a></div>\n<ul class=\"menu\">\n";
        const std::string tail =
            "</ul>\n<div class=\"foot\"><a class=\"beian\" href=\"http://beian.miit.gov.cn/\">"
            "京ICP备12345678号</a></div>\n</body>\n</html>\n";
        auto li = [](const Fields& f) {
            return "  <li><a class=\"nav\" href=\"" + f[0] + "\">" + f[1] + "</a></li>\n";
        };
        out.push_back(make_case("menu links, href", head, data, li, tail, 0, {{0, "通常方式"}}));
        out.push_back(make_case("menu links, title", head, data, li, tail, 4, {{1, "通常方式"}}));
        out.push_back(make_case("menu links, both", head, data, li, tail, 7,
                                {{0, "通常方式"}, {1, "通常方式"}}));
        auto bare = [](const Fields& f) {
            return "<a class=\"nav\" href=\"" + f[0] + "\">" + f[1] + "</a>\n";
        };
        // The same links without list items, one a line inside a div.
        out.push_back(make_case("bare links, href", "<div class=\"menu\">\n", data, bare,
                                "</div>\n", 0, {{0, "通常方式"}}));
    }
    // 4-6: a product table with a header row of th cells.
    {
        std::vector<Fields> data;
        for (std::size_t i = 0; i < good.size(); ++i) {
            // Ids are 20231 + 17i and prices 1999 + 250i with ".00", so record 5 has id 20316 and
            // price 3249.00. Every third record from i = 1 is out of stock.
            data.push_back({std::to_string(20231 + i * 17), good[i],
                            std::to_string(1999 + i * 250) + ".00", i % 3 == 1 ? "缺货" : "有货",
                            city[i]});
        }
        const std::string head =
            "<table class=\"goods\" border=\"1\">\n<tr><th>编号</th><th>名称</th><th>价格</th>"
            "<th>库存</th><th>产地</th></tr>\n";
        auto row = [](const Fields& f) {
            return "<tr class=\"item\"><td class=\"id\">" + f[0] + "</td><td class=\"name\">" +
                   f[1] + "</td><td class=\"price\">" + f[2] + "</td><td class=\"stock\">" + f[3] +
                   "</td><td class=\"city\">" + f[4] + "</td></tr>\n";
        };
        out.push_back(
            make_case("product table, name", head, data, row, "</table>\n", 0, {{1, "通常方式"}}));
        out.push_back(make_case("product table, id and price", head, data, row, "</table>\n", 5,
                                {{0, "整数型"}, {2, "通常方式"}}));
        out.push_back(make_case("product table, name and stock", head, data, row, "</table>\n", 2,
                                {{1, "通常方式"}, {3, "通常方式"}}));
        // The same table laid out one cell a line, indented.
        auto rows = [](const Fields& f) {
            return "  <tr>\n    <td>" + f[0] + "</td>\n    <td>" + f[1] + "</td>\n    <td>" + f[2] +
                   "</td>\n    <td>" + f[3] + "</td>\n  </tr>\n";
        };
        // This header has only two th cells while each row has four td cells, one a line and
        // indented.
        out.push_back(make_case("indented table, name and price",
                                "<table>\n  <tr>\n    <th>编号</th>\n    <th>名称</th>\n  </tr>\n",
                                data, rows, "</table>\n", 3, {{1, "通常方式"}, {2, "通常方式"}}));
    }
    // 8: zebra rows, the sample an odd one.
    {
        std::vector<Fields> data;
        for (std::size_t i = 0; i < who.size(); ++i) {
            // Classes alternate starting with "odd" at i = 0, so the sample, record 2, is "odd".
            // The mobile is "1" followed by 3800138000 + 7919i, so record 2 is 13800153838.
            data.push_back(
                {i % 2 ? "even" : "odd", who[i], "1" + std::to_string(3800138000 + i * 7919)});
        }
        auto row = [](const Fields& f) {
            return "<tr class=\"" + f[0] + "\"><td>" + f[1] + "</td><td>" + f[2] + "</td></tr>\n";
        };
        out.push_back(make_case("zebra rows, name and mobile", "<table>\n", data, row, "</table>\n",
                                2, {{1, "通常方式"}, {2, "手机号"}}));
    }
    // 9-10: news cards, nested and spread over lines.
    {
        std::vector<Fields> data;
        for (std::size_t i = 0; i < 10; ++i) {
            // Days run from 1 to 10, padded to two digits; only the tenth record, i = 9, gets no
            // leading zero.
            data.push_back({std::to_string(88100 + i * 3),
                            city[i] + "发布" + std::to_string(i + 3) + "项便民措施",
                            "2026-03-" + std::string(i < 9 ? "0" : "") + std::to_string(i + 1),
                            who[i]});
        }
        auto card = [](const Fields& f) {
            return "<div class=\"card\">\n  <h3 class=\"title\"><a href=\"/news/" + f[0] + "\">" +
                   f[1] + "</a></h3>\n  <p class=\"meta\"><span class=\"date\">" + f[2] +
                   "</span> <span class=\"author\">" + f[3] + "</span></p>\n</div>\n";
        };
        const std::string head = "<div class=\"list\">\n<h2>本地新闻</h2>\n";
        out.push_back(make_case("news cards, title and date", head, data, card, "</div>\n", 1,
                                {{1, "通常方式"}, {2, "日期型"}}));
        out.push_back(make_case("news cards, id and author", head, data, card, "</div>\n", 6,
                                {{0, "整数型"}, {3, "通常方式"}}));
    }
    // 11: a definition list.
    {
        // Each term and value pair is one record.
        const std::vector<Fields> data = {{"软件名称", "析理通"},
                                          {"版本", "1.0 测试版"},
                                          {"开发语言", "C++"},
                                          {"运行环境", "Windows 7 及以上"},
                                          {"授权", "免费"},
                                          {"大小", "2.3 MB"},
                                          {"更新日期", "2026年3月1日"},
                                          {"官方网站", "www.example.com"}};
        auto pair = [](const Fields& f) { return "<dt>" + f[0] + "</dt><dd>" + f[1] + "</dd>\n"; };
        out.push_back(make_case("definition list, term and value", "<dl class=\"info\">\n", data,
                                pair, "</dl>\n", 1, {{0, "通常方式"}, {1, "通常方式"}}));
    }
    // 12: select options.
    {
        std::vector<Fields> data;
        for (std::size_t i = 0; i < city.size(); ++i) {
            // Values are 110000 + 10000i, one for each city.
            data.push_back({std::to_string(110000 + i * 10000), city[i] + "市"});
        }
        auto option = [](const Fields& f) {
            return "  <option value=\"" + f[0] + "\">" + f[1] + "</option>\n";
        };
        out.push_back(make_case("select options, value and name",
                                "<select name=\"city\" id=\"city\">\n", data, option, "</select>\n",
                                3, {{0, "整数型"}, {1, "通常方式"}}));
    }
    // 13: images with self-closing tags and single quotes.
    {
        std::vector<Fields> data;
        for (std::size_t i = 0; i < 9; ++i) {
            data.push_back({"/upload/2026/" + std::to_string(5001 + i) + ".jpg", city[i] + "夜景"});
        }
        auto img = [](const Fields& f) {
            return "<img src='" + f[0] + "' alt='" + f[1] + "' width='200' />\n";
        };
        out.push_back(make_case("gallery images, src and alt", "<div class='gallery'>\n", data, img,
                                "</div>\n", 4, {{0, "通常方式"}, {1, "通常方式"}}));
    }
    // 14: an RSS feed.
    {
        std::vector<Fields> data;
        for (std::size_t i = 0; i < 8; ++i) {
            // Titles use chapters 5 to 12, and each item spans several lines.
            data.push_back({"易语言" + chapter[i + 5] + "教程",
                            "http://bbs.example.com/t/" + std::to_string(4410 + i),
                            "2026-02-" + std::to_string(10 + i)});
        }
        auto item = [](const Fields& f) {
            return "<item>\n<title>" + f[0] + "</title>\n<link>" + f[1] + "</link>\n<pubDate>" +
                   f[2] + "</pubDate>\n</item>\n";
        };
        out.push_back(make_case("rss items, title and link",
                                "<?xml version=\"1.0\" encoding=\"gbk\"?>\n<rss><channel>\n"
                                "<title>论坛精华</title>\n",
                                data, item, "</channel></rss>\n", 2,
                                {{0, "通常方式"}, {1, "通常方式"}}));
    }
    // 15-16: JSON, one object a line and all on one line.
    {
        std::vector<Fields> data;
        for (std::size_t i = 0; i < who.size(); ++i) {
            data.push_back({std::to_string(101 + i), who[i], city[i], std::to_string(60 + i * 3)});
        }
        auto line = [](const Fields& f) {
            return "  {\"id\": " + f[0] + ", \"name\": \"" + f[1] + "\", \"city\": \"" + f[2] +
                   "\", \"score\": " + f[3] + "},\n";
        };
        // The trailing empty object has none of the record fields.
        out.push_back(make_case("json lines, name and score", "{\"users\": [\n", data, line,
                                "  {}\n]}\n", 3, {{1, "通常方式"}, {3, "整数型"}}));
        auto compact = [](const Fields& f) {
            return "{\"id\":" + f[0] + ",\"name\":\"" + f[1] + "\",\"city\":\"" + f[2] + "\"},";
        };
        // Every object stands on one line, separated only by commas.
        out.push_back(make_case("json compact, id and city", "[", data, compact, "{}]\n", 5,
                                {{0, "整数型"}, {2, "通常方式"}}));
    }
    // 17-18: a server log.
    {
        const std::vector<std::string> levels = {"INFO", "WARN", "INFO", "ERROR", "INFO", "DEBUG"};
        const std::vector<std::string> messages = {"用户登录成功", "连接池使用率超过80%",
                                                   "订单已创建",   "支付接口超时（重试3次）",
                                                   "缓存已刷新",   "请求参数: page=2&size=20"};
        std::vector<Fields> data;
        for (std::size_t i = 0; i < 24; ++i) {
            // Minutes run from 10 to 33, and seconds are "0" followed by i mod 10, so always two
            // digits. Levels and messages both repeat every six records, so several records share
            // a level and message.
            data.push_back(
                {"2026-03-01 08:" + std::to_string(10 + i) + ":0" + std::to_string(i % 10),
                 levels[i % levels.size()], messages[i % messages.size()],
                 std::to_string(1000 + i * 37),
                 "10.0." + std::to_string(i % 4) + "." + std::to_string(10 + i)});
        }
        auto line = [](const Fields& f) {
            return f[0] + " [" + f[1] + "] " + f[2] + " uid=" + f[3] + " ip=" + f[4] + "\n";
        };
        out.push_back(make_case("server log, level, uid and ip", "", data, line, "", 0,
                                {{1, "通常方式"}, {3, "整数型"}, {4, "IP段"}}));
        out.push_back(make_case("server log, time and message", "", data, line, "", 2,
                                {{0, "通常方式"}, {2, "通常方式"}}));
    }
    // 19: records of three CR LF lines, a blank line between.
    {
        std::vector<Fields> data;
        for (std::size_t i = 0; i < 10; ++i) {
            // The mobile is "1" followed by 3912345678 + 1111i; each card ends with a blank line.
            data.push_back({who[i], "1" + std::to_string(3912345678 + i * 1111),
                            city[i] + "市" + "人民路" + std::to_string(10 + i) + "号"});
        }
        auto card = [](const Fields& f) {
            return "姓名：" + f[0] + "\n电话：" + f[1] + "\n地址：" + f[2] + "\n\n";
        };
        out.push_back(make_case("address cards, name and mobile", "通讯录\n\n", data, card, "", 4,
                                {{0, "通常方式"}, {1, "手机号"}}));
    }
    // 20: a weather report in full-width punctuation.
    {
        std::vector<Fields> data;
        for (std::size_t i = 0; i < city.size(); ++i) {
            // The sky alternates between two words, and highs and lows rise by one each record.
            data.push_back(
                {city[i], i % 2 ? "多云" : "晴", std::to_string(18 + i), std::to_string(6 + i)});
        }
        auto line = [](const Fields& f) {
            return "【" + f[0] + "】" + f[1] + "，最高气温" + f[2] + "℃，最低气温" + f[3] + "℃。\n";
        };
        out.push_back(make_case("weather, city and highs and lows", "今日天气预报：\n", data, line,
                                "（数据来源：气象台）\n", 1,
                                {{0, "通常方式"}, {2, "整数型"}, {3, "整数型"}}));
    }
    // 21: CSV.
    {
        std::vector<Fields> data;
        for (std::size_t i = 0; i < who.size(); ++i) {
            data.push_back({std::to_string(1001 + i), who[i], i % 2 ? "女" : "男",
                            std::to_string(22 + i), city[i]});
        }
        auto line = [](const Fields& f) {
            return f[0] + "," + f[1] + "," + f[2] + "," + f[3] + "," + f[4] + "\n";
        };
        out.push_back(make_case("csv, name and age", "工号,姓名,性别,年龄,城市\n", data, line, "",
                                6, {{1, "通常方式"}, {3, "整数型"}}));
    }
    // 22: a proxy list.
    {
        std::vector<Fields> data;
        for (std::size_t i = 0; i < 10; ++i) {
            // The third part of the address is 13i, the fourth 20 + i, and the port 8080 + i; the
            // three fields are separated by tabs.
            data.push_back({"112.80." + std::to_string(i * 13) + "." + std::to_string(20 + i) +
                                ":" + std::to_string(8080 + i),
                            i % 3 ? "高匿" : "透明", city[i]});
        }
        auto line = [](const Fields& f) { return f[0] + "\t" + f[1] + "\t" + f[2] + "\n"; };
        out.push_back(
            make_case("proxy list, address and port", "", data, line, "", 1, {{0, "IP段+端口"}}));
    }
    // 23: a price list with full-width colons and currency signs.
    {
        const std::vector<std::string> fruit = {"苹果", "香蕉", "橙子", "葡萄",
                                                "西瓜", "草莓", "芒果"};
        std::vector<Fields> data;
        for (std::size_t i = 0; i < fruit.size(); ++i) {
            // The price is 3 + i, a point, i and a zero, so the sample, record 2, costs 5.20.
            data.push_back({fruit[i], std::to_string(3 + i) + "." + std::to_string(i) + "0"});
        }
        auto line = [](const Fields& f) { return f[0] + "：￥" + f[1] + "/斤\n"; };
        out.push_back(make_case("price list, fruit and price", "今日水果价格\n", data, line, "", 2,
                                {{0, "通常方式"}, {1, "通常方式"}}));
    }
    // 24: markdown links.
    {
        std::vector<Fields> data;
        for (std::size_t i = 0; i < 10; ++i) {
            data.push_back({chapter[i], "https://docs.example.com/" + std::to_string(i + 1)});
        }
        auto line = [](const Fields& f) { return "- [" + f[0] + "](" + f[1] + ")\n"; };
        out.push_back(make_case("markdown links, title and address", "# 目录\n\n", data, line, "",
                                3, {{0, "通常方式"}, {1, "通常方式"}}));
    }
    // 25: search results, several lines each, with a sponsored result of another kind.
    {
        std::vector<Fields> data;
        for (std::size_t i = 0; i < 8; ++i) {
            // Titles and abstracts use chapters 10 to 17. The head holds an ad result of the same
            // link shape but outside any result div.
            data.push_back({"https://www.example" + std::to_string(i) + ".com/",
                            "易语言" + chapter[i + 10] + " - 官方文档",
                            "本文介绍" + chapter[i + 10] + "的用法，附完整示例。"});
        }
        auto result = [](const Fields& f) {
            return "<div class=\"result\">\n<h3><a href=\"" + f[0] + "\" target=\"_blank\">" +
                   f[1] + "</a></h3>\n<div class=\"abstract\">" + f[2] + "</div>\n</div>\n";
        };
        out.push_back(make_case(
            "search results, address and title",
            "<div id=\"ad\"><h3><a href=\"https://ad.example.com/\" target=\"_blank\">推广</a>"
            "</h3></div>\n",
            data, result, "<div class=\"page\"><a href=\"?p=2\">下一页</a></div>\n", 5,
            {{0, "通常方式"}, {1, "通常方式"}}));
    }
    // 26: a forum thread list in GBK with nested spans.
    {
        std::vector<Fields> data;
        for (std::size_t i = 0; i < 12; ++i) {
            data.push_back({std::to_string(30500 + i * 11), "求助：" + chapter[i] + "怎么写？",
                            who[i], std::to_string(i * 7 + 3)});
        }
        // The thread id stands twice in a row, in the tbody id and in the link, but only title,
        // author and replies are picked.
        auto row = [](const Fields& f) {
            return "<tbody id=\"thread_" + f[0] + "\"><tr><th><a href=\"thread-" + f[0] +
                   "-1-1.html\" class=\"xst\">" + f[1] +
                   "</a></th><td class=\"by\"><cite><a "
                   "href=\"space-uid.html\">" +
                   f[2] + "</a></cite></td><td class=\"num\"><em>" + f[3] +
                   "</em></td></tr></tbody>\n";
        };
        out.push_back(make_case("forum threads, title, author and replies",
                                "<table id=\"threadlisttableid\">\n", data, row, "</table>\n", 8,
                                {{1, "通常方式"}, {2, "通常方式"}, {3, "整数型"}}));
    }
    // 27: key = value settings.
    {
        const std::vector<Fields> data = {{"服务器", "192.168.1.10"}, {"端口", "8080"},
                                          {"用户名", "admin"},        {"超时", "30"},
                                          {"日志目录", "D:\\logs"},   {"编码", "GBK"}};
        auto line = [](const Fields& f) { return f[0] + " = " + f[1] + "\n"; };
        out.push_back(make_case("settings, key and value", "[连接]\n", data, line, "", 1,
                                {{0, "通常方式"}, {1, "通常方式"}}));
    }
    // 28: traditional characters, several with an ASCII punctuation byte ("\\", "|", "[")
    // as their second byte.
    {
        const std::vector<Fields> data = {
            {"東方書店", "臺北市", "1億2千萬"},  {"億達電器", "新竹市", "3千萬"},
            {"沒問題工作室", "臺中市", "8百萬"}, {"揮灑藝術", "高雄市", "5億"},
            {"墊腳石", "桃園市", "2億"},         {"憑證中心", "臺南市", "9千萬"}};
        auto row = [](const Fields& f) {
            return "<tr><td class=\"n\">" + f[0] + "</td><td>" + f[1] + "</td><td>" + f[2] +
                   "</td></tr>\n";
        };
        // The sample is record 0, and the picked amount mixes digits with characters.
        out.push_back(make_case("traditional characters, name and amount", "<table>\n", data, row,
                                "</table>\n", 0, {{0, "通常方式"}, {2, "通常方式"}}));
    }
    // 29: a news list where some items carry a "hot" badge after the link.
    {
        std::vector<Fields> data;
        for (std::size_t i = 0; i < 12; ++i) {
            // The badge follows the link on records 1, 5 and 9; the sample, record 0, has none.
            data.push_back({std::to_string(7700 + i),
                            city[i] + "地铁" + std::to_string(i + 1) + "号线今日开通",
                            i % 4 == 1 ? "<em class=\"hot\">热</em>" : ""});
        }
        auto li = [](const Fields& f) {
            return "<li><a href=\"/n/" + f[0] + "\">" + f[1] + "</a>" + f[2] + "</li>\n";
        };
        out.push_back(make_case("news list with badges, id and title", "<ul class=\"news\">\n",
                                data, li, "</ul>\n", 0, {{0, "整数型"}, {1, "通常方式"}}));
    }
    // 30: JSON objects where a missing city is null.
    {
        std::vector<Fields> data;
        for (std::size_t i = 0; i < who.size(); ++i) {
            // The city is null for records 2 and 7, and a quoted string elsewhere; the city is not
            // picked.
            data.push_back(
                {who[i], i % 5 == 2 ? "null" : "\"" + city[i] + "\"", std::to_string(20 + i)});
        }
        auto line = [](const Fields& f) {
            return "{\"name\": \"" + f[0] + "\", \"city\": " + f[1] + ", \"age\": " + f[2] + "}\n";
        };
        out.push_back(make_case("json with nulls, name and age", "", data, line, "", 0,
                                {{0, "通常方式"}, {2, "整数型"}}));
    }
    // 31: a log with stack traces between its lines.
    {
        const std::vector<std::string> messages = {"请求处理完成", "数据库连接失败",
                                                   "任务已加入队列", "读取配置文件出错"};
        std::vector<Fields> data;
        for (std::size_t i = 0; i < 16; ++i) {
            // Odd records are errors. Their trace field ends in a newline and follows the line
            // directly, so each error record spans three lines and the others one.
            const bool error = i % 4 == 1 || i % 4 == 3;
            data.push_back(
                {"2026-03-02 14:0" + std::to_string(i % 10) + ":" + std::to_string(10 + i * 3),
                 error ? "ERROR" : "INFO", messages[i % messages.size()],
                 error ? "java.io.IOException: 连接超时\n\tat com.shop.db.Pool.get(Pool.java:" +
                             std::to_string(40 + i) + ")\n\tat com.shop.App.main(App.java:12)\n"
                       : ""});
        }
        auto line = [](const Fields& f) {
            return f[0] + " " + f[1] + " [main] " + f[2] + "\n" + f[3];
        };
        out.push_back(make_case("log with stack traces, time, level and message", "", data, line,
                                "", 0, {{0, "通常方式"}, {1, "通常方式"}, {2, "通常方式"}}));
    }
    // 32: a member table where some names link to a profile and others do not.
    {
        std::vector<Fields> data;
        for (std::size_t i = 0; i < who.size(); ++i) {
            // Every third name from i = 2 is wrapped in a profile link. Field 2 keeps the bare
            // name, so the truth is the bare name even where the page shows a link.
            const std::string name =
                i % 3 == 2 ? "<a href=\"/u/" + std::to_string(500 + i) + "\">" + who[i] + "</a>"
                           : who[i];
            data.push_back({name, std::to_string(100 + i * 9), who[i]});
        }
        auto row = [](const Fields& f) {
            return "<tr><td>" + f[0] + "</td><td>" + f[1] + "</td></tr>\n";
        };
        // The targets are picked as field 2, then field 1, so rows and truths list name before
        // points, against the column order.
        Case c = make_case("members with and without profile links, name and points",
                           "<table class=\"members\">\n", data, row, "</table>\n", 0,
                           {{2, "通常方式"}, {1, "整数型"}});
        out.push_back(std::move(c));
    }
    return out;
}

// What an expression takes from a case's page, run as the match page runs it by default.
struct Extraction {
    std::size_t correct = 0;    // matches whose groups are a record's true fields
    std::size_t extracted = 0;  // matches
    std::size_t truth = 0;      // records
    bool exact = false;         // every record, in order, and nothing else
};

// Compiles the expression over the whole page with the same arguments round_trips uses; when
// compiling fails, everything but truth stays zero.
inline Extraction extract(const Text& expression, const Case& c) {
    Extraction e;
    e.truth = c.records.size();
    match::RegexObject regex;
    if (!regex.create(expression, c.page, false, false, true, false)) {
        return e;
    }
    // A multiset of true records: a record that occurs twice on the page is credited at most
    // twice, in any order.
    std::map<std::vector<Text>, std::size_t> left;
    for (const auto& record : c.records) {
        ++left[record];
    }
    std::vector<std::vector<Text>> got;
    // Matches and groups are numbered from 1, and the first rows.size() groups of each match form
    // its candidate record.
    for (std::int32_t i = 1; i <= regex.match_count(); ++i) {
        std::vector<Text> fields;
        for (std::size_t k = 1; k <= c.rows.size(); ++k) {
            fields.push_back(regex.sub_match_text(i, static_cast<std::int32_t>(k)));
        }
        // A match that is no true record, or whose record is already used up, counts as extracted
        // but not as correct.
        if (auto it = left.find(fields); it != left.end() && it->second > 0) {
            --it->second;
            ++e.correct;
        }
        got.push_back(std::move(fields));
    }
    e.extracted = got.size();
    // Exact needs the matches to equal the records in page order, with nothing extra, and the
    // group count to equal the number of targets; one extra match or one extra group makes it
    // false.
    e.exact =
        got == c.records && static_cast<std::size_t>(regex.sub_match_count()) == c.rows.size();
    return e;
}

// Whether some match over the sample has the targets as its groups.
inline bool round_trips(const Text& expression, const Case& c) {
    // Compiles over the sample alone. It fails at once when the group count differs from the
    // number of targets, since group k + 1 is compared with rows[k].
    match::RegexObject regex;
    if (!regex.create(expression, c.sample, false, false, true, false) ||
        static_cast<std::size_t>(regex.sub_match_count()) != c.rows.size()) {
        return false;
    }
    // Succeeds on the first match whose groups all equal the target texts in order.
    for (std::int32_t i = 1; i <= regex.match_count(); ++i) {
        bool all = true;
        for (std::size_t k = 0; k < c.rows.size() && all; ++k) {
            all = regex.sub_match_text(i, static_cast<std::int32_t>(k + 1)) == c.rows[k].text;
        }
        if (all) {
            return true;
        }
    }
    return false;
}

}  // namespace xlt::corpus
