#include "stream_threads.h"

#include "file_input.h"
#include "platform.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// At most this many blocks are held at once: one for each thread, and two more, so that a
// thread reads while the others parse.
constexpr int kMostSlots = platform::kMostThreads + 2;

// While no bytes come, the thread that reads looks this often whether the reading has settled.
constexpr int kWaitMilliseconds = 10;

enum class State { free, reading, full, parsing, parsed };

struct Slot {
    char* bytes; // kFrontSlack, then the block, a NUL and kBackSlack
    std::size_t size;
    long long seq; // the blocks are numbered in the order of the stream
    State state;
    bool last;  // the input ends, or fails with error, after the block
    bool uncut; // no blank in a whole block: the one-thread reading goes on from its start
    int error;
    Read got; // its values' reading: Read::end where every token in it was one
    Tally tally;
};

struct Stream {
    int fd;
    Path path;
    std::int32_t count;
    std::size_t block;      // the most bytes read into one block after what the block before left
    std::size_t room;       // the most bytes of a block
    platform::Monitor lock; // over everything below but the bytes of a slot that a thread holds
    Slot slots[kMostSlots];
    int slot_count;
    char* carry; // what the last block read left of a token that it cut
    std::size_t carry_size;
    long long read_seq;   // blocks read
    long long joined_seq; // blocks joined
    bool reading;         // a thread reads a block
    bool input_done;      // the block that ends the input, or an uncut one, has been read
    std::atomic<bool> stop;
    Slot* settled; // where the reading settles
    Tally total;   // the values of the blocks joined
    ThreadHooks hooks;
};

char* data_of(Slot* slot)
{
    return slot->bytes + kFrontSlack;
}

// The last blank of the n bytes at data, or nullptr.
const char* last_blank(const char* data, std::size_t n)
{
    for (const char* p = data + n; p != data;) {
        if (is_blank(static_cast<unsigned char>(*--p)))
            return p;
    }
    return nullptr;
}

// What is known of the bytes that begin a block and hold no blank: one number, not yet
// ended, whose bytes are looked at once each, as they come.
struct Unended {
    std::size_t looked;      // bytes looked at
    std::size_t significant; // where its first digit that is no leading zero stands, or looked
    bool refused;            // the one-thread reading refuses it before any more of it comes
};

// Looks at the bytes of data up to n: a byte that is no digit where a digit or the blank must
// come, or more than 19 significant digits, is refused by that reading as it meets it.
void look_on(Unended* u, const char* data, std::size_t n)
{
    for (std::size_t i = u->looked; i < n; ++i) {
        const char c = data[i];
        if (i == 0 && (c == '-' || c == '+')) {
            u->significant = 1;
            continue;
        }
        if (c < '0' || c > '9')
            u->refused = true;
        if (u->significant == i && c == '0')
            ++u->significant; // a leading zero
    }
    u->looked = n;
    u->refused = u->refused || n - std::min(n, u->significant) > 19;
}

// Makes the block end after the last blank of its have bytes, where there is one (the
// first clean bytes hold none), what follows being the carry: false where there is none.
bool cut_after_last_blank(Stream* s, Slot* slot, std::size_t clean, std::size_t have)
{
    char* data = data_of(slot);
    const char* blank = last_blank(data + clean, have - clean);
    if (blank == nullptr)
        return false;
    slot->size = static_cast<std::size_t>(blank + 1 - data);
    s->carry_size = have - slot->size;
    std::memcpy(s->carry, data + slot->size, s->carry_size);
    return true;
}

// Makes the block its have bytes, uncut: the one-thread reading goes on from its first byte.
void leave_uncut(Stream* s, Slot* slot, std::size_t have)
{
    slot->uncut = true;
    slot->size = have;
    s->carry_size = 0;
}

// Reads the next block into slot, without the lock: false where the reading settled first,
// with the bytes read kept as the carry, for the settled reading to see. A block ends after
// its last blank as soon as no more bytes are at hand, so that the values that came are
// parsed now, as the one-thread reading would; where what came is one number not yet ended,
// its end is waited for, unless the one-thread reading refuses it already: then the block is
// uncut, and that reading refuses it. Each byte is looked at for a blank once in a block.
bool read_block(Stream* s, Slot* slot)
{
    char* data = data_of(slot);
    std::memcpy(data, s->carry, s->carry_size);
    std::size_t have = s->carry_size;
    std::size_t target = have;
    std::size_t clean = 0; // the bytes known to hold no blank
    Unended unended{0, 0, false};
    slot->last = false;
    slot->uncut = false;
    slot->error = 0;
    for (;;) {
        if (have == target) // a block's bytes, or more where one token has not ended
            target = std::min(s->room, have + s->block);
        if (!platform::readable_within(s->fd, 0)) {
            if (cut_after_last_blank(s, slot, clean, have))
                break;
            clean = have;
            look_on(&unended, data, have);
            if (unended.refused) {
                leave_uncut(s, slot, have);
                break;
            }
            if (s->hooks.before_wait != nullptr)
                s->hooks.before_wait(s->hooks.context);
            while (!platform::readable_within(s->fd, kWaitMilliseconds)) {
                if (s->stop) {
                    std::memcpy(s->carry, data, have);
                    s->carry_size = have;
                    return false;
                }
            }
        }
        // Readable: the read does not wait, nor find no data where the stream is non-blocking.
        const long n = platform::read_bytes(s->fd, data + have, target - have);
        if (n <= 0) {
            slot->last = true;
            slot->error = n < 0 ? errno : 0;
            slot->size = have;
            s->carry_size = 0;
            break;
        }
        have += static_cast<std::size_t>(n);
        if (have < target)
            continue; // read on while bytes are at hand
        if (cut_after_last_blank(s, slot, clean, have))
            break;
        clean = have;
        if (have == s->room) {
            leave_uncut(s, slot, have);
            break;
        }
        // One token so far, longer than a block: read on to its end.
    }
    data[slot->size] = '\0';
    return true;
}

void parse_block(Stream* s, Slot* slot)
{
    Input in = input_in_place(data_of(slot), slot->size, slot->last ? slot->error : 0);
    slot->tally = {0, 0, 0};
    slot->got = read_values(&in, s->path, INT32_MAX, &slot->tally);
}

// Joins the parsed blocks, in order, up to one that is not parsed, or the one where the
// reading settles: under the lock.
void join(Stream* s)
{
    while (s->settled == nullptr) {
        Slot* slot = std::find_if(s->slots, s->slots + s->slot_count, [s](const Slot& x) {
            return x.state == State::parsed && x.seq == s->joined_seq;
        });
        if (slot == s->slots + s->slot_count)
            return;
        if (slot->uncut || slot->last || slot->got != Read::end ||
            std::int64_t{s->total.read} + slot->tally.read >= s->count) {
            s->settled = slot;
            s->stop = true;
            return;
        }
        s->total.sum += slot->tally.sum;
        s->total.nonpowers += slot->tally.nonpowers;
        s->total.read += slot->tally.read;
        slot->state = State::free;
        ++s->joined_seq;
    }
}

// A block that has been read and waits to be parsed, or nullptr. Blocks are parsed in any
// order; they are joined in order.
Slot* block_to_parse(Stream* s)
{
    Slot* slot = std::find_if(s->slots, s->slots + s->slot_count,
                              [](const Slot& x) { return x.state == State::full; });
    return slot == s->slots + s->slot_count ? nullptr : slot;
}

// What each thread runs: it parses the next full block, or else reads the next block where no
// other thread does and a slot is free, or else waits for one of these.
void* take_blocks(void* context)
{
    auto* s = static_cast<Stream*>(context);
    platform::monitor_lock(&s->lock);
    while (!s->stop) {
        if (Slot* slot = block_to_parse(s)) {
            slot->state = State::parsing;
            platform::monitor_unlock(&s->lock);
            parse_block(s, slot);
            if (s->hooks.before_join != nullptr)
                s->hooks.before_join(s->hooks.context);
            platform::monitor_lock(&s->lock);
            slot->state = State::parsed;
            join(s);
            platform::monitor_wake_all(&s->lock);
            continue;
        }
        Slot* free = std::find_if(s->slots, s->slots + s->slot_count,
                                  [](const Slot& x) { return x.state == State::free; });
        if (!s->reading && !s->input_done && free != s->slots + s->slot_count) {
            s->reading = true;
            free->state = State::reading;
            platform::monitor_unlock(&s->lock);
            const bool read = read_block(s, free);
            platform::monitor_lock(&s->lock);
            s->reading = false;
            if (read) {
                free->seq = s->read_seq++;
                s->input_done = free->last || free->uncut;
                free->state = free->uncut ? State::parsed : State::full; // nothing to parse
                join(s);
            } else {
                free->state = State::free;
            }
            platform::monitor_wake_all(&s->lock);
            continue;
        }
        if (s->hooks.before_idle != nullptr)
            s->hooks.before_idle(s->hooks.context);
        platform::monitor_wait(&s->lock);
    }
    platform::monitor_unlock(&s->lock);
    return nullptr;
}

// Whether a byte that is no blank comes in the stream after the settled block's values (from
// at on): in the blocks read after it, or in what the last of them left.
bool token_after(Stream* s, const Input* settled)
{
    const auto any_token = [](const char* p, const char* end) {
        return std::find_if(p, end,
                            [](char c) { return !is_blank(static_cast<unsigned char>(c)); }) != end;
    };
    if (any_token(settled->at, settled->end))
        return true;
    for (int i = 0; i < s->slot_count; ++i) { // the threads are done: no block is being read
        Slot* slot = &s->slots[i];
        const bool later = slot->state != State::free && slot->seq > s->settled->seq;
        if (later && any_token(data_of(slot), data_of(slot) + slot->size))
            return true;
    }
    return any_token(s->carry, s->carry + s->carry_size);
}

// The reading of the settled block: the rest of the run, as the one-thread reading gives it.
Read read_settled_block(Stream* s, Input* in, bool all, Tally* tally)
{
    Slot* slot = s->settled;
    *tally = s->total;
    if (slot->uncut) { // that reading goes on from the block's first byte
        put_back_in_front(in, data_of(slot), slot->size);
        Read got = read_values(in, s->path, s->count, tally);
        if (all && got == Read::ok)
            got = after_the_most(in);
        put_back_in_front(in, nullptr, 0); // the block goes with the slots
        return got;
    }
    if (std::int64_t{s->total.read} + slot->tally.read < s->count) {
        tally->sum += slot->tally.sum;
        tally->nonpowers += slot->tally.nonpowers;
        tally->read += slot->tally.read;
        if (slot->got == Read::failed)
            in->error = slot->error;
        return slot->got;
    }
    // The n-th value is in the block, before anything refused.
    Input block = input_in_place(data_of(slot), slot->size, slot->last ? slot->error : 0);
    read_values(&block, s->path, s->count, tally);
    if (!all || token_after(s, &block))
        return Read::ok;
    if (slot->last) { // the input ends, or fails, after the block
        in->error = slot->error;
        return slot->error != 0 ? Read::failed : Read::end;
    }
    return after_the_most(in);
}

} // namespace

bool read_stream_on_threads(Input* in, std::int32_t count, bool all, int threads,
                            std::size_t block_size, Path path, const ThreadHooks& hooks,
                            Tally* tally, Read* got)
{
    Stream s{};
    s.fd = in->fd;
    s.path = path;
    s.hooks = hooks;
    s.count = count;
    s.block = std::max<std::size_t>(block_size, 1);
    // Room for a block after what the block before left, and for the bytes that in holds.
    s.room = 2 * s.block + kReadBlock;
    s.slot_count = std::clamp(threads, 1, platform::kMostThreads) + 2;
    const std::size_t slot_bytes = kFrontSlack + s.room + 1 + kBackSlack;
    char* memory =
        static_cast<char*>(std::malloc(static_cast<std::size_t>(s.slot_count + 1) * slot_bytes));
    if (memory == nullptr)
        return false;
    for (int i = 0; i < s.slot_count; ++i)
        s.slots[i].bytes = memory + static_cast<std::size_t>(i) * slot_bytes;
    s.carry = memory + static_cast<std::size_t>(s.slot_count) * slot_bytes;
    // The bytes that in has read and not used begin the first block.
    s.carry_size = static_cast<std::size_t>(in->end - in->at);
    std::memcpy(s.carry, in->at, s.carry_size);
    in->at = in->end;
    platform::widen_pipe(in->fd, 1 << 20);
    platform::monitor_start(&s.lock);
    platform::run_on_threads(s.slot_count - 2, take_blocks, &s);
    platform::monitor_end(&s.lock);
    *got = read_settled_block(&s, in, all, tally);
    std::free(memory);
    return true;
}
