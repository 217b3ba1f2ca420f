#include "manager/front_desk/billing/bills_reply.h"

#include "api/json_list_reader.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QThread>
#include <QtConcurrent/QtConcurrentMap>
#include <algorithm>

namespace tavimo {

namespace {

// The reply as one JSON tree, its rows read from the tree's list.
BillsReply parseWhole(const QByteArray& bytes, const QString& currency) {
    BillsReply out;
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    if (!document.isObject())
        return out;
    QJsonObject reply = document.object();
    try {
        out.rows = BillsModel::read(reply.value(QLatin1String("invoices")).toArray(), currency);
    } catch (...) {
        out.failure = std::current_exception();
    }
    // The page keeps the rows, never the tree they were read from.
    reply.remove(QLatin1String("invoices"));
    out.reply = std::move(reply);
    return out;
}

// A run of the list's elements, in the reply's order.
struct ElementRun {
    const QByteArrayView* begin = nullptr;
    qsizetype size = 0;
};

// One run of the list's elements read into rows, stopping at its first element that does not parse
// (`readable` false) or does not read (`failure`).
struct Piece {
    BillsModel::Rows rows;
    bool readable = true;
    std::exception_ptr failure;
};

Piece readPiece(ElementRun elements, const QString& currency);

// A branch's whole list is megabytes of JSON: it is parsed and its rows read on worker threads, so the
// page and the search field never wait for it. Each bill is parsed on its own and dropped once its row is
// read, so the reply never becomes one tree of tens of thousands of objects (building and freeing that
// took longer than reading the rows); the page keeps the rows and the reply's other members. A long list
// is read in a few runs at once (parsing the bills was most of the wait for the first rows), the runs
// joined in the reply's order, with the outcome of the first problem in that order, as one pass would
// have. A reply that does not read that way is read whole, with the same outcome as ever.
BillsReply readParts(const QByteArray& bytes, const QString& currency) {
    json::ListReply list;
    if (!json::scanListReply(bytes, QLatin1String("invoices"), list))
        return parseWhole(bytes, currency);
    QList<QByteArrayView> elements;
    json::forEachElement(bytes, list, [&](QByteArrayView element) {
        elements.append(element);
        return true;
    });
    constexpr qsizetype kLeastRun = 2500;  // below that a run of its own costs more than it saves
    const qsizetype runs = std::clamp<qsizetype>(elements.size() / kLeastRun, 1, std::max(1, QThread::idealThreadCount()));
    QList<ElementRun> spans;
    for (qsizetype r = 0; r < runs; ++r) {
        const qsizetype from = elements.size() * r / runs, to = elements.size() * (r + 1) / runs;
        spans.append(ElementRun{elements.constData() + from, to - from});
    }
    const QList<Piece> pieces = runs == 1 ? QList<Piece>{readPiece(spans.value(0), currency)}
                                          : QtConcurrent::blockingMapped(spans, [&currency](const ElementRun& span) {
                                                return readPiece(span, currency);
                                            });
    BillsReply out;
    BillsModel::Rows rows;
    rows.reserve(elements.size());
    for (const Piece& piece : pieces) {
        rows.append(piece.rows);
        if (!piece.readable)
            return parseWhole(bytes, currency);
        if (piece.failure) {
            out.failure = piece.failure;
            break;
        }
    }
    if (!out.failure)
        out.rows = std::move(rows);
    out.reply = list.rest;
    return out;
}

Piece readPiece(ElementRun elements, const QString& currency) {
    Piece piece;
    piece.rows.reserve(elements.size);
    try {
        for (qsizetype i = 0; i < elements.size; ++i) {
            const QByteArrayView element = elements.begin[i];
            QJsonParseError error;
            const QJsonDocument one =
                QJsonDocument::fromJson(QByteArray::fromRawData(element.data(), element.size()), &error);
            if (error.error != QJsonParseError::NoError) {
                piece.readable = false;
                break;
            }
            piece.rows.append(BillsModel::readRow(one.object(), currency));
        }
    } catch (...) {
        piece.failure = std::current_exception();
    }
    return piece;
}

}  // namespace

BillsReply BillsReply::read(const QByteArray& bytes, const QString& currency) {
    BillsReply out = readParts(bytes, currency);
    // The list's columns are fitted to every row: a pass over a branch's whole history, made here as well,
    // so the page is built without it.
    if (out.rows)
        out.columns = BillsModel::fit(*out.rows);
    return out;
}

}  // namespace tavimo
