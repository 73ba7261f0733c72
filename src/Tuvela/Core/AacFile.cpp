#include "Tuvela/Core/AacFile.h"

#include <QFile>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
}

#include <algorithm>
#include <memory>

namespace tuvela {

namespace {

constexpr int rate = 16'000;
constexpr int bitRate = 32'000;

QString describe(int error) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error, text, sizeof text);
    return QString::fromUtf8(text);
}

struct Output {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    ~Output() {
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&codec);
        if (format) {
            if (format->pb)
                avio_closep(&format->pb);
            avformat_free_context(format);
        }
    }
};

// Hands every packet the encoder has ready to the file.
int drain(Output& out, AVStream* stream) {
    for (;;) {
        int result = avcodec_receive_packet(out.codec, out.packet);
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
            return 0;
        if (result < 0)
            return result;
        av_packet_rescale_ts(out.packet, out.codec->time_base, stream->time_base);
        out.packet->stream_index = stream->index;
        result = av_interleaved_write_frame(out.format, out.packet);
        if (result < 0)
            return result;
    }
}

int encode(const QString& path, const std::vector<float>& samples) {
    Output out;
    const QByteArray name = QFile::encodeName(path);
    int result = avformat_alloc_output_context2(&out.format, nullptr, "ipod", name.constData());
    if (result < 0)
        return result;
    const AVCodec* aac = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!aac)
        return AVERROR_ENCODER_NOT_FOUND;
    out.codec = avcodec_alloc_context3(aac);
    out.codec->sample_fmt = AV_SAMPLE_FMT_FLTP;
    out.codec->sample_rate = rate;
    av_channel_layout_default(&out.codec->ch_layout, 1);
    out.codec->bit_rate = bitRate;
    out.codec->time_base = AVRational{1, rate};
    if (out.format->oformat->flags & AVFMT_GLOBALHEADER)
        out.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if ((result = avcodec_open2(out.codec, aac, nullptr)) < 0)
        return result;

    AVStream* stream = avformat_new_stream(out.format, nullptr);
    if (!stream)
        return AVERROR(ENOMEM);
    stream->time_base = out.codec->time_base;
    if ((result = avcodec_parameters_from_context(stream->codecpar, out.codec)) < 0)
        return result;
    if ((result = avio_open(&out.format->pb, name.constData(), AVIO_FLAG_WRITE)) < 0)
        return result;
    if ((result = avformat_write_header(out.format, nullptr)) < 0)
        return result;

    out.frame = av_frame_alloc();
    out.packet = av_packet_alloc();
    if (!out.frame || !out.packet)
        return AVERROR(ENOMEM);
    const int size = out.codec->frame_size > 0 ? out.codec->frame_size : 1024;
    std::int64_t pts = 0;
    for (std::size_t at = 0; at < samples.size(); at += std::size_t(size)) {
        const int count = int(std::min<std::size_t>(std::size_t(size), samples.size() - at));
        av_frame_unref(out.frame);
        out.frame->nb_samples = count;
        out.frame->format = out.codec->sample_fmt;
        out.frame->sample_rate = rate;
        if ((result = av_channel_layout_copy(&out.frame->ch_layout, &out.codec->ch_layout)) < 0)
            return result;
        if ((result = av_frame_get_buffer(out.frame, 0)) < 0)
            return result;
        std::copy_n(samples.data() + at, count, reinterpret_cast<float*>(out.frame->data[0]));
        out.frame->pts = pts;
        pts += count;
        if ((result = avcodec_send_frame(out.codec, out.frame)) < 0)
            return result;
        if ((result = drain(out, stream)) < 0)
            return result;
    }
    if ((result = avcodec_send_frame(out.codec, nullptr)) < 0)
        return result;
    if ((result = drain(out, stream)) < 0)
        return result;
    return av_write_trailer(out.format);
}

} // namespace

QString writeAac(const QString& path, const std::vector<float>& samples) {
    const int result = encode(path, samples);
    if (result >= 0)
        return {};
    QFile::remove(path);
    return describe(result);
}

double audioSeconds(const QString& path) {
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, QFile::encodeName(path).constData(), nullptr, nullptr) < 0)
        return 0;
    double seconds = 0;
    if (avformat_find_stream_info(format, nullptr) >= 0) {
        for (unsigned i = 0; i < format->nb_streams; ++i) {
            const AVStream* stream = format->streams[i];
            if (stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO && stream->duration > 0) {
                seconds = double(stream->duration) * av_q2d(stream->time_base);
                break;
            }
        }
        if (seconds == 0 && format->duration > 0)
            seconds = double(format->duration) / AV_TIME_BASE;
    }
    avformat_close_input(&format);
    return seconds;
}

} // namespace tuvela
