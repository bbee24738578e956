#!/usr/bin/env python3
"""Writes input for power_base_sum: a count, then that many values, one a line; or, with the
kind hexdigits, input for popcount_upto.

    gen_values.py nonneg COUNT   uniformly random non-negative 32-bit values (0 to 2^31 - 1)
    gen_values.py signed COUNT   uniformly random signed 32-bit values
    gen_values.py powers COUNT   random perfect powers b^p below 2^31 (2 <= p <= 29, b >= 2):
                                 an exponent, then a base for it
    gen_values.py long COUNT     random signed 64-bit values of 17 to 19 digits, sign aside
    gen_values.py distinct COUNT every distinct perfect power below 2^31 equally likely
    gen_values.py adversarial COUNT
                                 non-powers that cost power_base_sum's search the most: every
                                 one passes the residue sieve (a model of it below), so its
                                 search reads the table of powers, where it looks at both of
                                 its slots, as every such value does; drawn from 4,096 of them

The generator is a fixed-seed splitmix64 written out here, so the same command gives the same
bytes on every machine and every Python version.
"""
import os
import re
import sys

MASK = (1 << 64) - 1


def splitmix64(seed):
    state = seed
    while True:
        state = (state + 0x9E3779B97F4A7C15) & MASK
        z = state
        z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & MASK
        z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & MASK
        yield z ^ (z >> 31)


def integer_root(x, p):
    """The largest b with b**p <= x, for x >= 1."""
    b = int(round(x ** (1.0 / p)))
    while b ** p > x:
        b -= 1
    while (b + 1) ** p <= x:
        b += 1
    return b


def distinct_powers():
    """Every b**p below 2**31 with b >= 2 and 2 <= p <= 29, once each, in increasing order."""
    found = set()
    for p in range(2, 30):
        for b in range(2, integer_root((1 << 31) - 1, p) + 1):
            found.add(b ** p)
    return sorted(found)


# The residue sieve of power_base_sum's search (power_base_sum/power_tables.cpp), modelled: a
# perfect power below 2^31 is a square or c^q for an odd prime q, so only the residues of those
# are marked. Its modulus is read from the code, so that the model follows the sieve.
def odd_modulus():
    header = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "power_base_sum",
                          "power_tables.h")
    with open(header) as text:
        return int(re.search(r"kOddModulus = (\d+);", text.read()).group(1))


ODD_MODULUS = odd_modulus()
ODD_PRIMES = (3, 5, 7, 11, 13, 17, 19, 23, 29)


def sieve_passers(draws, wanted):
    """wanted distinct non-powers below 2^31 that pass the sieve."""
    odd_prime_powers = [c ** q for q in ODD_PRIMES
                        for c in range(2, integer_root((1 << 31) - 1, q) + 1)]
    first = set()  # residues modulo 64 * 3465 = 221,760
    squares_mod_64 = {s * s % 64 for s in range(64)}
    for s in {s * s % ODD_MODULUS for s in range(ODD_MODULUS)}:
        first.update(s + ODD_MODULUS * ((r - s) * pow(ODD_MODULUS, -1, 64) % 64)
                     for r in squares_mod_64)
    first.update(v % (64 * ODD_MODULUS) for v in odd_prime_powers)
    powers = set(distinct_powers()) | {0, 1}
    first = sorted(first)
    found = []
    while len(found) < wanted:
        x = first[next(draws) % len(first)] + 64 * ODD_MODULUS * (next(draws) % 9684)
        if x < (1 << 31) and x not in powers and x not in found:
            found.append(x)
    return found


def main():
    mode, count = sys.argv[1], int(sys.argv[2])
    draws = splitmix64(20261213)
    powers = distinct_powers() if mode == "distinct" else None
    worst = sieve_passers(draws, 4096) if mode == "adversarial" else None
    if mode == "hexdigits":
        digits = "".join("0123456789ABCDEF"[next(draws) % 16] for _ in range(count))
        sys.stdout.write("%s %d\n" % (digits, 2 * count))
        return
    out = [str(count)]
    for _ in range(count):
        if mode == "nonneg":
            out.append(str(next(draws) >> 33))
        elif mode == "signed":
            out.append(str((next(draws) >> 32) - (1 << 31)))
        elif mode == "long":
            digits = 17 + next(draws) % 3
            low = 10 ** (digits - 1)
            high = min(10 ** digits, 1 << 63)
            sign = "-" if next(draws) % 2 else ""
            out.append(sign + str(low + next(draws) % (high - low)))
        elif mode == "powers":
            p = 2 + next(draws) % 28
            top = integer_root((1 << 31) - 1, p)
            b = 2 + next(draws) % (top - 1)
            out.append(str(b ** p))
        elif mode == "distinct":
            out.append(str(powers[next(draws) % len(powers)]))
        elif mode == "adversarial":
            out.append(str(worst[next(draws) % len(worst)]))
        else:
            sys.exit("gen_values.py: mode must be nonneg, signed, long, powers, distinct,"
                     " adversarial or hexdigits")
    sys.stdout.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
