// Two divisions at once. A division is the narrowest resource of the engine's
// loops, and on x86-64 one SSE2 instruction divides both halves of a pair at
// the cost of one scalar division. Each half is one IEEE division, so the
// quotients are those of the two scalar divisions, to the last bit; where the
// target has no such instruction the compiler makes two divisions of it.
#pragma once

namespace model {

struct Quotients {
  double first = 0, second = 0;
};

// a / b and c / d.
inline Quotients DivideTwo(double a, double b, double c, double d) {
  using Two = double __attribute__((vector_size(2 * sizeof(double))));
  const Two q = Two{a, c} / Two{b, d};
  return {q[0], q[1]};
}

}  // namespace model
