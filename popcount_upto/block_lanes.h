// One block kernel for every vector width: kLanes blocks in the 64-bit lanes of a register, each
// lane the portable chain step for step (blocks.cpp), so that every map is the same. Included
// once by each instruction set's file, inside its anonymous namespace, after it defines
// BLOCK_LANES_TARGET (its target attribute), kLanes, the register Lanes and the lane mask Mask,
// and these on them: splat, add, mont (mont on each lane's low 32 bits), eight_digits (the
// values of the eight digits of each lane that end at low - w * digits - d, one a byte, the
// least significant in the highest byte), lanes_of (one field of the starts), bit_set (the lanes
// whose word has a bit), plus_one_where, plus_one_where_not, select, plus_where, store.

BLOCK_LANES_TARGET void map_lanes(const char* low, int digits, const BlockStart* start,
                                  BlockMap* map)
{
    const Lanes one = splat(1);
    Lanes r = lanes_of(start, &BlockStart::r);
    Lanes z = lanes_of(start, &BlockStart::z);
    Lanes t1 = add(lanes_of(start, &BlockStart::t), one);
    Lanes a = one;
    Lanes b = splat(0);
    Lanes f = one;
    for (int d = 0; d < digits; d += 8) {
        const Lanes word = eight_digits(low, digits, d);
#pragma GCC unroll 32
        for (int i = 0; i < 32; ++i) {
            // Digit d + i / 4 from the lane's end, bit i % 4 of it.
            const Mask is_one = bit_set(word, std::uint64_t{1} << (8 * (7 - i / 4) + i % 4));
            r = plus_one_where(r, is_one);
            z = plus_one_where_not(z, is_one);
            const Lanes factor = select(is_one, r, z);
            const Lanes added = mont(z, f);
            a = mont(a, factor);
            b = plus_where(mont(b, factor), is_one, added);
            f = mont(f, t1);
            t1 = add(t1, one);
        }
    }
    std::uint64_t out[3][kLanes];
    store(out[0], a);
    store(out[1], b);
    store(out[2], f);
    for (int w = 0; w < kLanes; ++w)
        map[w] = {out[0][w], out[1][w], out[2][w]};
}
