/*
 * Checks the translation from errno to DOS error codes: a table of plain cases, a variant whose
 * result is never zero, and a variant for reads and writes.
 */
#include "dos_errors.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "dos_services.h"

namespace {

using namespace ptx::plat;

TEST(DosErrorsTest, EachErrnoStandsForTheDosErrorOfTheSameSituation) {
    struct Row {
        int err;
        uint16_t dos;
    } rows[] =
        {
            {ENOENT, 2},  {ENOTDIR, 3}, {ENAMETOOLONG, 3}, {ELOOP, 3},        {EMFILE, 4},
            {ENFILE, 4},  {EACCES, 5},  {EPERM, 5},        {EISDIR, 5},       {EBADF, 6},
            {ENOMEM, 8},  {EIO, 31},    {EAGAIN, 32},      {EWOULDBLOCK, 32}, {ETXTBSY, 32},
            {EEXIST, 80}, {EROFS, 19},  {ENOSPC, 39},      {EXDEV, 17},       {EINVAL, 87},
            {ESTALE, 2},  {12345, 31},  // unknown: general failure
        };
    for (const Row& r : rows) EXPECT_EQ(dos_error_from_errno(r.err), r.dos) << "errno " << r.err;
}

TEST(DosErrorsTest, AFailureIsNeverReportedAsZero) {
    EXPECT_EQ(dos_error_from_errno(0), 0);
    // The plain translation passes 0 through as "no error", so a caller that already knows it
    // failed needs the other function, which turns 0 into general failure.
    EXPECT_EQ(dos_failure_from_errno(0), DOSERR_GENERAL_FAILURE);
    for (int err = 0; err < 200; ++err) EXPECT_NE(dos_failure_from_errno(err), 0) << err;
}

TEST(DosErrorsTest, TransfersNameTheirDirection) {
    EXPECT_EQ(dos_transfer_error(EIO, false), DOSERR_READ_FAULT);
    EXPECT_EQ(dos_transfer_error(EIO, true), DOSERR_WRITE_FAULT);
    // On a transfer EBADF means a descriptor opened for the other direction, hence access denied
    // where the plain table gives 6.
    EXPECT_EQ(dos_transfer_error(EBADF, false), DOSERR_ACCESS_DENIED);
    EXPECT_EQ(dos_transfer_error(ENOENT, true), DOSERR_FILE_NOT_FOUND);
}

}  // namespace
