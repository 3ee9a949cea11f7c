// Feeds arbitrary bytes to the reader of a terminal's answer the way a connection delivers
// them, then closes. The first byte picks the bound, the next two where the rest is cut into
// reads. Besides the sanitizers' own checks it holds the reader to four rules: where the
// reads are cut changes nothing it decides; it never keeps more than the bound; once it has
// decided, more bytes change nothing; a failure always says why.
#include "net/terminal_answer.h"

#include <cstdint>
#include <cstdlib>

namespace {

struct Outcome
{
    TerminalAnswer::State state = TerminalAnswer::State::Incomplete;
    int status = 0;
    QByteArray body;
    QString error;
    bool operator==(const Outcome &) const = default;
};

Outcome run(QByteArrayView input, qsizetype bound, quint16 steps)
{
    TerminalAnswer answer(bound);
    qsizetype at = 0;
    int turn = 0;
    while (at < input.size()) {
        const qsizetype size = qMin<qsizetype>(input.size() - at, 1 + ((steps >> (turn++ % 16)) & 0x3F));
        const TerminalAnswer::State before = answer.state();
        const TerminalAnswer::State now = answer.feed(input.sliced(at, size));
        if (before != TerminalAnswer::State::Incomplete && now != before)
            std::abort(); // a decided answer changed its mind
        at += size;
    }
    answer.close();
    if (answer.body().size() > bound)
        std::abort();
    if (answer.state() == TerminalAnswer::State::Failed && answer.error().isEmpty())
        std::abort();
    if (answer.state() == TerminalAnswer::State::Incomplete)
        std::abort(); // closing always decides
    return { answer.state(), answer.statusCode(), answer.body(), answer.error() };
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 3)
        return 0;
    const qsizetype bound = 16 + data[0] * 64;
    const quint16 steps = quint16(data[1] | (data[2] << 8));
    const QByteArrayView input(reinterpret_cast<const char *>(data) + 3, qsizetype(size) - 3);
    // One read of everything against reads of the sizes the input picks.
    if (!(run(input, bound, 0xFFFF) == run(input, bound, steps)))
        std::abort();
    return 0;
}
