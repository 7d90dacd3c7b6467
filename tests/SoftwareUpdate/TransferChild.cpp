// A program that makes one transfer to the update server the environment names and prints its
// outcome: "succeeded" or "failed: <error>" on its standard output, with exit status 0 or 1.
#include "SoftwareUpdate/QVXSecureTransfer.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    QVX::TransferRequest request;
    request.endpoint = QVX::ResolveEndpoint(QStringLiteral("QVXSoftwareUpdateURL"), "TRACELEAF_UPDATE_SERVER",
                                            "TRACELEAF_UPDATE_CA_FILE");
    request.totalTimeoutMs = 20000;
    const QVX::TransferResult result = QVX::PerformTransfer(request);
    if (result.succeeded()) {
        std::printf("succeeded\n");
        return 0;
    }
    std::printf("failed: %s\n", qPrintable(result.error));
    return 1;
}
