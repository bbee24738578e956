// One block kernel for every vector width: kSets registers of kLanes blocks each, in their
// 64-bit lanes, each lane the portable chain step for step (blocks.cpp), so that every map is
// the same. The sets are walked side by side, so that a chain's products overlap with the other
// sets' instead of waiting on its own, as far as the registers hold them. Included once by each
// instruction set's file, inside its anonymous namespace, after it defines BLOCK_LANES_TARGET
// (its target attribute), kLanes, kSets, the register Lanes and the lane mask Mask, and these
// on them: splat, add, product (of each lane's low 32 bits), high_half (each lane's upper 32
// bits), eight_digits (the values of the eight digits of each lane that end at low - w * digits -
// d, one a byte, the least significant in the highest byte), lanes_of (one field of the starts),
// bit_set (the lanes whose word has a bit), plus_one_where, plus_one_where_not, select,
// plus_where, store.

// blocks.h's reduce and mont, lane by lane.
BLOCK_LANES_TARGET inline Lanes reduce(Lanes t)
{
    const Lanes q = product(t, splat(kModulusNegInverse));
    return high_half(add(t, product(q, splat(kModulus))));
}

BLOCK_LANES_TARGET inline Lanes mont(Lanes x, Lanes y)
{
    return reduce(product(x, y));
}

// The chains of one set: the portable chain's fields (blocks.cpp), a register of each.
struct LaneChains {
    Lanes r, z, t1, a, b, f;
};

BLOCK_LANES_TARGET void map_lanes(const char* low, int digits, const BlockStart* start,
                                  BlockMap* map)
{
    const Lanes one = splat(1);
    LaneChains c[kSets];
    for (int s = 0; s < kSets; ++s) {
        const std::ptrdiff_t first = std::ptrdiff_t{s} * kLanes;
        c[s] = {lanes_of(start + first, &BlockStart::r),
                lanes_of(start + first, &BlockStart::z),
                add(lanes_of(start + first, &BlockStart::t), one),
                one,
                splat(0),
                one};
    }
    for (int d = 0; d < digits; d += 8) {
        Lanes word[kSets];
        for (int s = 0; s < kSets; ++s)
            word[s] = eight_digits(low - std::ptrdiff_t{s} * kLanes * digits, digits, d);
#pragma GCC unroll 32
        for (int i = 0; i < 32; ++i) {
#pragma GCC unroll 8
            for (int s = 0; s < kSets; ++s) {
                LaneChains& x = c[s];
                // Digit d + i / 4 from the lane's end, bit i % 4 of it.
                const Mask is_one = bit_set(word[s], std::uint64_t{1} << (8 * (7 - i / 4) + i % 4));
                x.r = plus_one_where(x.r, is_one);
                x.z = plus_one_where_not(x.z, is_one);
                const Lanes factor = select(is_one, x.r, x.z);
                x.a = mont(x.a, factor);
                x.b = reduce(plus_where(product(x.b, factor), is_one, product(x.z, x.f)));
                x.f = mont(x.f, x.t1);
                x.t1 = add(x.t1, one);
            }
        }
    }
    for (int s = 0; s < kSets; ++s) {
        std::uint64_t out[3][kLanes];
        store(out[0], c[s].a);
        store(out[1], c[s].b);
        store(out[2], c[s].f);
        for (int w = 0; w < kLanes; ++w)
            map[std::ptrdiff_t{s} * kLanes + w] = map_of(out[0][w], out[1][w], out[2][w]);
    }
}
