// Feeds arbitrary bytes to the intake's request framing (heads, bodies, limits) the way a
// connection delivers them. The first byte picks the body limit, the next two where the rest
// is cut into reads. Besides the sanitizers' own checks it holds the framing to five rules:
// neither where the reads are cut nor when the parser takes its requests changes anything it
// decides; every byte is taken once; the tickets the parser takes rise one by one; a refusal
// always says why; it answers the request right after the last one the parser can take.
#include "net/request_framer.h"

#include <cstdint>
#include <cstdlib>

namespace {

struct Outcome
{
    QString refusal;
    QList<RequestFramer::Request> requests;
    RequestFramer::Request refused;
    bool operator==(const Outcome &other) const
    {
        if (refusal != other.refusal || requests.size() != other.requests.size()
            || refused.ticket != other.refused.ticket || refused.headOnly != other.refused.headOnly)
            return false;
        for (qsizetype i = 0; i < requests.size(); ++i) {
            const auto &a = requests.at(i);
            const auto &b = other.requests.at(i);
            if (a.ticket != b.ticket || a.headOnly != b.headOnly || a.closeAfter != b.closeAfter)
                return false;
        }
        return true;
    }
};

// Reads of the sizes step gives, in turn; the parser takes the requests that have come whole,
// after each read when takeBetween, else once at the end.
Outcome run(QByteArrayView input, qint64 maxBody, quint16 steps, bool takeBetween)
{
    RequestFramer framer;
    Outcome outcome;
    quint64 expectedTicket = 0;
    const auto takeAll = [&] {
        while (framer.nextComplete()) {
            const RequestFramer::Request request = framer.takeNext();
            if (request.ticket != expectedTicket++)
                std::abort(); // replies would answer the wrong requests
            outcome.requests.append(request);
        }
    };
    qsizetype at = 0;
    int turn = 0;
    while (at < input.size()) {
        const qsizetype size = qMin<qsizetype>(input.size() - at, 1 + ((steps >> (turn++ % 16)) & 0x3F));
        outcome.refusal = framer.feed(input.sliced(at, size), 0, maxBody);
        at += size;
        if (framer.offset() != at)
            std::abort();
        if (!outcome.refusal.isEmpty())
            break;
        if (takeBetween)
            takeAll();
    }
    takeAll();
    if (!outcome.refusal.isEmpty()) {
        if (framer.refusal() != outcome.refusal || framer.hasParsed())
            std::abort();
        outcome.refused = framer.takeRefused();
        if (outcome.refused.ticket != expectedTicket)
            std::abort(); // the error reply would answer another request
    }
    return outcome;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 3)
        return 0;
    const qint64 maxBody = qint64(1) << (data[0] % 24);
    const quint16 steps = quint16(data[1] | (data[2] << 8));
    const QByteArrayView input(reinterpret_cast<const char *>(data + 3), qsizetype(size - 3));

    const Outcome whole = run(input, maxBody, 0xFFFF, false);
    // Whole reads of 64 bytes against reads cut by the fuzzer: the same decisions.
    const Outcome cut = run(input, maxBody, steps, false);
    if (!(whole == cut))
        std::abort();
    // The parser taking each request as soon as it has come whole: the same again.
    const Outcome between = run(input, maxBody, steps, true);
    if (!(whole == between))
        std::abort();
    return 0;
}
