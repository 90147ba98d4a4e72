#pragma once
// The largest figures the program stores and publishes. The valuation results document holds a
// value or a specific value in 20 digits, 4 of them after the point: anything from 10^16 on cannot
// be written there, so it is neither stored nor published. Every figure the program computes is
// held to these bounds as well as every figure it reads.

namespace velm {

// Values and specific values lie below this (руб. and руб./м²).
inline constexpr double kValueCeiling = 1e16;
// Decimals the results document keeps of a value.
inline constexpr int kPublishedDecimals = 4;

}  // namespace velm
