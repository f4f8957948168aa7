// The wire values and the reply intake without the window: what the receive handler
// takes of the bytes waiting, and the rest of a reply that has begun.
#include "Protocol.h"
#include "ReplyBytes.h"

#include <QStringList>
#include <cstdint>
#include <gtest/gtest.h>
#include <vector>

using namespace replybytes;

// Each case splits a value into its high and low byte and joins them back, as int16_t for the
// signed join and uint16_t for the unsigned one. The cases -1 and 65535 give the same bytes FF FF,
// so only the join's signedness tells them apart; -180 is 0xFF4C, which joins to 65356 unsigned
// and to -180 signed.
TEST(WireValues, SplitAndJoin)
{
    struct Case {
        int value, high, low;
    } cases[] = {{5000, 0x13, 0x88}, {38400, 0x96, 0x00}, {-180, 0xFF, 0x4C}, {-1, 0xFF, 0xFF},
                 {-300, 0xFE, 0xD4}, {180, 0x00, 0xB4}, {0, 0, 0},        {65535, 0xFF, 0xFF}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(HighByte(c.value), c.high);
        EXPECT_EQ(LowByte(c.value), c.low);
        // Compared with int16_t(c.value), 38400 (0x9600) is expected back as -27136 and 65535 as
        // -1, because the top bit is set in both.
        EXPECT_EQ(SignedWireValue(c.high, c.low), int16_t(c.value));
        EXPECT_EQ(WireValue(c.high, c.low), uint16_t(c.value));
    }
    EXPECT_EQ(WireValue(0xFF, 0x4C), 65356);
    EXPECT_EQ(SignedWireValue(0xFF, 0x4C), -180);
    // The two ends of the signed range: 0x7FFF is the largest positive value and 0x8000 the most
    // negative.
    EXPECT_EQ(SignedWireValue(0x7F, 0xFF), 32767);
    EXPECT_EQ(SignedWireValue(0x80, 0x00), -32768);
}

// Bytes as the log shows them: the low byte of each value, two upper-case digits and a blank.
TEST(WireValues, AsTheLogShowsThem)
{
    struct Case {
        int value;
        const char *text;
    } cases[] = {{0x00, "00 "}, {0x0D, "0D "}, {0x4C, "4C "}, {0xA5, "A5 "}, {0xFF, "FF "}, {0x1AB, "AB "}, {-1, "FF "}};
    // The single-byte texts are joined with nothing between them, so HexByteText of the whole list
    // must put the same one blank after every byte. The cases 0x1AB and -1 show that only the low
    // byte is shown, as AB and FF.
    QString all;
    std::vector<int> values;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(HexByte(c.value), QString::fromLatin1(c.text));
        all += QString::fromLatin1(c.text);
        values.push_back(c.value);
    }
    EXPECT_EQ(HexByteText(values), all);
    // An empty list gives an empty string, not a lone blank.
    EXPECT_EQ(HexByteText({}), QString());
}

// The bytes as pieces arrive, each piece followed by a look at everything waiting, as
// the receive handler looks: what it takes each time, one reply and its noise at a time.
struct IntakeRun {
    QStringList taken; // "RXD ..." for each reply, in order
    // Total of the noise bytes skipped ahead of the replies taken, summed over every call.
    int dropped = 0;
    // The bytes still waiting after the last piece, as the port's buffer would hold them.
    QByteArray left;
};
// Appends each piece to the waiting bytes and asks TakeReplies again and again. Each call that
// reports replies is used for its first reply only: the dropped bytes are skipped, the eight bytes
// after them are logged, and both are removed before the next call. The loop stops at a call with
// no replies, and the rest waits for the next piece.
IntakeRun RunIntake(const std::vector<QByteArray> &pieces)
{
    IntakeRun run;
    for (const QByteArray &piece : pieces) {
        run.left += piece;
        for (ReplyIntake next; (next = TakeReplies(run.left)).replies > 0;) {
            run.dropped += next.dropped;
            // The reply starts right after the dropped bytes: for junk.left(2) + v, dropped is 2
            // and the reply is bytes 2 to 9.
            run.taken << RxdLine(run.left.mid(next.dropped, 8));
            run.left.remove(0, next.dropped + 8);
        }
    }
    return run;
}

TEST(ReplyIntake, WhatIsTakenOfTheWaitingBytes)
{
    const QByteArray y = Reply('Y', 0x0C, 2, 0, 0x5A), v = Reply('V', 4, 0, 0x01, 0x2C), q = Reply('Q', 3, 0),
                     x = Reply('X', 2, 0), junk = Bytes({0xAA, 0xBB, 0xCC, 0x00, 0x11, 0x22, 0x33, 0x44, 0x55});
    struct Case {
        const char *name;
        QByteArray waiting;
        // The braces give dropped first, then replies, as the noise cases show; {} expects nothing
        // dropped and no reply.
        ReplyIntake intake;
    } cases[] = {
        {"nothing", {}, {}},
        {"a reply still arriving", v.left(7), {}},
        {"one reply", v, {0, 1}},
        {"a reply of another letter", x, {0, 1}},
        {"a reply and the start of the next (10 + 6)", y + v.left(2), {0, 1}},
        {"a reply and the start of the next (11 + 5)", y + v.left(3), {0, 1}},
        {"a reply and its next but one byte", y + v.left(7), {0, 1}},
        {"2 bytes of noise, then a reply", junk.left(2) + v, {2, 1}},
        {"3 bytes of noise, then a reply", junk.left(3) + v, {3, 1}},
        {"1 byte of noise, then a reply", junk.left(1) + v, {}},
        {"two replies", y + v, {0, 2}},
        {"three replies", y + v + q, {0, 3}},
        {"three replies and a part", y + v + q + y.left(5), {0, 3}},
        {"a reply, then noise: the noise is looked at afresh", v + junk.left(2) + q, {0, 1}},
        {"junk", junk, {}},
        {"junk with a reply behind it", junk + v, {}},
        {"junk of 12", junk + junk.left(3), {}},
        {"a reply of another letter before a reply", x + v, {}},
        {"a full receive buffer", y.repeated(1024), {0, 1024}},
    };
    // By this table, noise of one byte or of more than three bytes ahead of a reply takes nothing.
    // A reply of another letter ahead of a reply also takes nothing, and so do 9 junk bytes
    // followed by a reply.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TakeReplies(c.waiting), c.intake);
    }

    // Pieces as a USB adapter hands them on, the handler looking after each piece.
    struct Run {
        const char *name;
        std::vector<QByteArray> pieces;
        QStringList taken;
        int dropped;
        // The bytes still waiting at the end of the run.
        QByteArray left;
    } runs[] = {
        {"two replies as 10 + 6", {(y + v).left(10), (y + v).mid(10)}, {RxdLine(y), RxdLine(v)}, 0, {}},
        {"two replies as 11 + 5", {(y + v).left(11), (y + v).mid(11)}, {RxdLine(y), RxdLine(v)}, 0, {}},
        {"two replies as 15 + 1", {(y + v).left(15), (y + v).mid(15)}, {RxdLine(y), RxdLine(v)}, 0, {}},
        {"two replies as 3 + 13", {(y + v).left(3), (y + v).mid(3)}, {RxdLine(y), RxdLine(v)}, 0, {}},
        {"a reply as 5 + 3", {v.left(5), v.mid(5)}, {RxdLine(v)}, 0, {}},
        {"noise, then a reply in two pieces", {junk.left(2) + v.left(4), v.mid(4)}, {RxdLine(v)}, 2, {}},
        {"a reply, noise and a reply together", {v + junk.left(3) + q}, {RxdLine(v), RxdLine(q)}, 3, {}},
        {"three replies in pieces of 7", {(y + v + q).left(7), (y + v + q).mid(7, 7), (y + v + q).mid(14, 7),
                                          (y + v + q).mid(21)}, {RxdLine(y), RxdLine(v), RxdLine(q)}, 0, {}},
        {"junk stays, and so does what comes after it", {junk, v}, {}, 0, junk + v},
    };
    // The last run expects the junk to stay, and the reply behind it as well, because the intake
    // takes nothing that waits behind junk.
    for (const Run &r : runs) {
        SCOPED_TRACE(r.name);
        const IntakeRun run = RunIntake(r.pieces);
        EXPECT_EQ(run.taken, r.taken);
        EXPECT_EQ(run.dropped, r.dropped);
        EXPECT_EQ(run.left, r.left);
    }
}

TEST(ReplyIntake, TheRestOfAReplyThatHasBegun)
{
    const QByteArray v = Reply('I', 2, 0, 0x01, 0x4A), q = Reply('Q', 1, 3, 0x96, 0x00),
                     junk = Bytes({0x00, 0x00, 0xF8, 0x00, 0x80});
    struct Case {
        const char *name;
        QByteArray waiting;
        // The bytes still to come for a reply whose head is waiting. It is 0 when nothing waits,
        // when the waiting bytes are not led by a reply, or when a whole reply is there to take.
        // For example, v.left(5) gives 8 − 5 = 3, and q + v.left(3) gives 5 because q is counted
        // as taken.
        int missing;
    } cases[] = {
        {"nothing", {}, 0},
        {"the first byte of a reply", v.left(1), 7},
        {"five bytes of a reply", v.left(5), 3},
        {"a whole reply (the intake takes it)", v, 0},
        {"a whole reply and the head of the next", q + v.left(3), 5},
        {"noise, not led by a reply letter", junk, 0},
        {"noise with a reply letter inside", junk.left(2) + v.left(3), 0},
        {"2 bytes of noise and a reply (the intake takes both)", junk.left(2) + v, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MissingReplyBytes(c.waiting), c.missing);
    }
    // Their time on the wire, rounded up, and an adapter's longest latency tick.
    EXPECT_EQ(ReplyRestMs(3, 4800), 7 + 255);
    // The expected times match ten bits per byte: 7 × 10 / 38400 is 1.8 ms, rounded up to 2;
    // likewise 3 bytes at 4800 give 6.25, rounded to 7. The latency tick of 255 ms is then added.
    EXPECT_EQ(ReplyRestMs(7, 38400), 2 + 255);
    // 8 × 10 / 9600 is 8.3 ms, rounded up to 9.
    EXPECT_EQ(ReplyRestMs(8, 9600), 9 + 255);
}
