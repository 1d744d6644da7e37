#pragma once
// While it lives, the file permissions hold for this thread even when the tests run as
// root: the capabilities that override them are dropped from the effective set and
// given back at the end. ok() is false where that cannot be done (then the test skips).

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>

class SenzaPrivilegi
{
public:
    SenzaPrivilegi()
    {
        if (syscall(SYS_capget, &m_testa, m_prima) != 0)
            return;
        __user_cap_data_struct dopo[2];
        std::memcpy(dopo, m_prima, sizeof dopo);
        for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})
            dopo[cap >> 5].effective &= ~(1u << (cap & 31));
        m_ok = syscall(SYS_capset, &m_testa, dopo) == 0;
    }
    ~SenzaPrivilegi()
    {
        if (m_ok)
            syscall(SYS_capset, &m_testa, m_prima);
    }
    SenzaPrivilegi(const SenzaPrivilegi &) = delete;
    SenzaPrivilegi &operator=(const SenzaPrivilegi &) = delete;
    bool ok() const { return m_ok; }

private:
    __user_cap_header_struct m_testa{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_prima[2]{};
    bool m_ok = false;
};
