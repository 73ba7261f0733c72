#pragma once

// Local web pages for the benchmarks to show in chromium: a form of about fifty elements and a
// page of 2,000 links in a scrolled box, scrolled to its middle.

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

#include <algorithm>
#include <benchmark/benchmark.h>

namespace bench {

// Twenty labelled fields, five check boxes, a choice, links and buttons, laid out to fit the window.
inline QByteArray webForm() {
    QByteArray page = R"(<!doctype html><meta charset="utf-8"><title>Form</title><h1>Order</h1>
<form style="display:grid;grid-template-columns:repeat(4,max-content);gap:6px">)";
    for (int i = 1; i <= 20; ++i)
        page += QByteArray("<label for=f") + QByteArray::number(i) + ">Field " + QByteArray::number(i)
                + "</label><input id=f" + QByteArray::number(i) + ">";
    for (int i = 1; i <= 5; ++i)
        page += QByteArray("<label><input type=checkbox> Option ") + QByteArray::number(i) + "</label>";
    page += "<select><option>One</option><option>Two</option></select><a href='#a'>terms</a><a href='#b'>help</a>"
            "<button type=button>Save</button><button type=button>Cancel</button></form>";
    return page;
}

// 2,000 links in a box 400 pixels high, scrolled to its middle once the page is loaded.
inline QByteArray longPage() {
    QByteArray page = R"(<!doctype html><meta charset="utf-8"><title>Links</title><p>Above the list.</p>
<div id=box style="height:400px;overflow:auto">)";
    for (int i = 1; i <= 2000; ++i)
        page += QByteArray("<a style='display:block' href='#l") + QByteArray::number(i) + "'>Link " + QByteArray::number(i) + "</a>";
    page += R"(</div><script>const b = document.getElementById('box'); b.scrollTop = b.scrollHeight / 2;</script>)";
    return page;
}

// Writes a page into `dir`; its address.
inline QString writePage(const QTemporaryDir& dir, const QString& name, const QByteArray& html) {
    QFile file(dir.filePath(name));
    if (file.open(QIODevice::WriteOnly))
        file.write(html);
    file.close();
    return QUrl::fromLocalFile(file.fileName()).toString();
}

// The fastest and slowest repetition beside the median.
inline void withRange(benchmark::internal::Benchmark* b) {
    b->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
        ->ComputeStatistics("max", [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); });
}

} // namespace bench
