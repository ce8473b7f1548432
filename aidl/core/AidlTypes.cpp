/*
 * Maps Exception and State values to fixed text names; the strings are literals, so callers may
 * keep the pointers and must not free them.
 */
#include "AidlTypes.h"

namespace zelmaidl {

const char* ExceptionName(Exception e) {
    switch (e) {
        case Exception::None:
            return "EX_NONE";
        case Exception::IllegalArgument:
            return "EX_ILLEGAL_ARGUMENT";
        case Exception::NullPointer:
            return "EX_NULL_POINTER";
        case Exception::IllegalState:
            return "EX_ILLEGAL_STATE";
        case Exception::UnsupportedOperation:
            return "EX_UNSUPPORTED_OPERATION";
        case Exception::TransactionFailed:
            return "EX_TRANSACTION_FAILED";
    }
    // Reached when the integer behind the enum is none of the listed values, for example -2.
    return "EX_?";
}

const char* StateName(State s) {
    switch (s) {
        case State::Init:
            return "INIT";
        case State::Idle:
            return "IDLE";
        case State::Processing:
            return "PROCESSING";
        case State::Draining:
            return "DRAINING";
    }
    return "?";
}

}  // namespace zelmaidl
