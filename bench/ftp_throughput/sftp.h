#pragma once
#include <QString>

// SFTP upload and download of `source` with our client and with curl against
// OpenSSH's sshd on loopback, interleaved; returns the ratios line part
// ("sftp_upload_vs_curl=R sftp_download_vs_curl=R sftp_stream_vs_curl=R"), or empty on failure.
QString sftpVersusCurl(const QString &source, const QString &localDir, int rounds, int sizeMb);
