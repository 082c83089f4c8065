// SPDX-License-Identifier: Zlib
// SPDX-FileCopyrightText: 2026 The console SDK developers
#include "record.hpp"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <linux/soundcard.h>

#include <cstring>

#include "sysutil.hpp"

namespace consolesim::window {

namespace {

// Encodes pictures and sound into one WebM file, with both tracks timed from the moment the
// recording is ready. Pictures are stamped in milliseconds of the caller's clock and encoded at
// once. Sound is converted to 48 kHz stereo floats and collected in left_ and right_, from which
// flush_sound cuts encoder-sized frames. Both paths end in encode, which writes the packets to the
// shared fmt_. Finishing brings both tracks up to the present, drains the encoders and writes the
// trailer, in that order; the destructor does it too.
constexpr int kSoundRate = 48000;
constexpr int kSoundChannels = 2;

std::string av_error(int e) {
  char buf[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(e, buf, sizeof buf);
  return buf;
}

// The device's samples as signed 16-bit, native order.
std::vector<int16_t> to_s16(const std::vector<uint8_t>& b, uint32_t format) {
  std::vector<int16_t> out;
  const uint32_t size = sample_bytes(format);
  out.reserve(b.size() / size);
  // An incomplete sample at the end of the buffer is dropped. Unsigned formats are shifted so that
  // their midpoint becomes 0: in AFMT_U8, 128 gives 0 and 255 gives 127 * 256 = 32512.
  for (size_t i = 0; i + size <= b.size(); i += size) {
    int v;
    switch (format) {
      case AFMT_U8: v = (int(b[i]) - 128) << 8; break;
      case AFMT_S8: v = int(int8_t(b[i])) << 8; break;
      case AFMT_S16_LE: v = int16_t(b[i] | (b[i + 1] << 8)); break;
      case AFMT_S16_BE: v = int16_t((b[i] << 8) | b[i + 1]); break;
      case AFMT_U16_LE: v = int((b[i] | (b[i + 1] << 8))) - 32768; break;
      case AFMT_U16_BE: v = int((b[i] << 8) | b[i + 1]) - 32768; break;
      default: v = 0; break;  // formats without plain samples record as silence
    }
    out.push_back(int16_t(v));
  }
  return out;
}

class WebmRecorder final : public Recorder {
 public:
  // Also cleans up after an open that failed half way: header_ is still false then, so finish only
  // frees what exists.
  ~WebmRecorder() override { finish(); }

  bool open(const std::string& path, uint32_t w, uint32_t h, Clock clock, std::string& error) {
    path_ = path;
    clock_ = std::move(clock);
    int e = avformat_alloc_output_context2(&fmt_, nullptr, "webm", path.c_str());
    if (e < 0 || !fmt_) return fail(error, "no WebM writer: " + av_error(e));
    const AVCodec* vc = avcodec_find_encoder(AV_CODEC_ID_VP8);
    const AVCodec* ac = avcodec_find_encoder_by_name("libvorbis");
    if (!ac) ac = avcodec_find_encoder(AV_CODEC_ID_VORBIS);
    if (!vc || !ac) return fail(error, "FFmpeg has no VP8 or Vorbis encoder here");

    // Rounded up to even, since YUV420P halves the colour planes in both directions: 321 becomes
    // 322, 320 stays. The size then holds for the whole recording; video scales to it.
    width_ = (w + 1) & ~1u;
    height_ = (h + 1) & ~1u;
    vs_ = avformat_new_stream(fmt_, nullptr);
    venc_ = avcodec_alloc_context3(vc);
    venc_->width = int(width_);
    venc_->height = int(height_);
    venc_->pix_fmt = AV_PIX_FMT_YUV420P;
    // One tick is a millisecond, so video can use elapsed milliseconds as the timestamp directly.
    // The frame rate below is only nominal, as pictures may come at irregular times.
    venc_->time_base = AVRational{1, 1000};
    venc_->framerate = AVRational{60, 1};
    venc_->bit_rate = 4000000;
    venc_->gop_size = 120;
    venc_->thread_count = 1;
    // Trades compression for speed, because encoding runs inside the caller's video call.
    av_opt_set(venc_->priv_data, "deadline", "realtime", 0);
    av_opt_set(venc_->priv_data, "cpu-used", "8", 0);
    if (fmt_->oformat->flags & AVFMT_GLOBALHEADER) venc_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if ((e = avcodec_open2(venc_, vc, nullptr)) < 0) return fail(error, "VP8 encoder: " + av_error(e));
    avcodec_parameters_from_context(vs_->codecpar, venc_);
    vs_->time_base = venc_->time_base;

    as_ = avformat_new_stream(fmt_, nullptr);
    aenc_ = avcodec_alloc_context3(ac);
    aenc_->sample_rate = kSoundRate;
    aenc_->sample_fmt = AV_SAMPLE_FMT_FLTP;
    av_channel_layout_default(&aenc_->ch_layout, kSoundChannels);
    aenc_->bit_rate = 128000;
    aenc_->time_base = AVRational{1, kSoundRate};
    // FFmpeg's built-in Vorbis encoder, the fallback when libvorbis is absent, counts as
    // experimental and does not open without this.
    aenc_->strict_std_compliance = FF_COMPLIANCE_EXPERIMENTAL;
    if (fmt_->oformat->flags & AVFMT_GLOBALHEADER) aenc_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if ((e = avcodec_open2(aenc_, ac, nullptr)) < 0) return fail(error, "Vorbis encoder: " + av_error(e));
    avcodec_parameters_from_context(as_->codecpar, aenc_);
    as_->time_base = aenc_->time_base;
    // An encoder that accepts frames of varying size reports 0; the sound is then cut into pieces
    // of 1024.
    frame_size_ = aenc_->frame_size > 0 ? aenc_->frame_size : 1024;

    if ((e = avio_open(&fmt_->pb, path.c_str(), AVIO_FLAG_WRITE)) < 0)
      return fail(error, "cannot write " + path + ": " + av_error(e));
    if ((e = avformat_write_header(fmt_, nullptr)) < 0) return fail(error, "WebM header: " + av_error(e));
    // From here on video and sound accept data, and finish has a trailer to write.
    header_ = true;
    picture_ = av_frame_alloc();
    picture_->format = AV_PIX_FMT_YUV420P;
    picture_->width = int(width_);
    picture_->height = int(height_);
    av_frame_get_buffer(picture_, 0);
    // Time zero of both tracks, taken after the setup so that the time it took is not part of the
    // recording.
    start_ns_ = clock_();
    return true;
  }

  void video(const std::vector<uint32_t>& px, uint32_t w, uint32_t h, int64_t now) override {
    if (!header_) return;
    // The context is reused while the source size stays the same and rebuilt when it changes. BGR0
    // names the byte order in memory, which is 0x00RRGGBB on a little-endian machine.
    sws_ = sws_getCachedContext(sws_, int(w), int(h), AV_PIX_FMT_BGR0, int(width_), int(height_),
                                AV_PIX_FMT_YUV420P, SWS_POINT, nullptr, nullptr, nullptr);
    if (!sws_) return;
    // The encoder may still hold a reference to the previous picture's buffer, which must not be
    // overwritten.
    av_frame_make_writable(picture_);
    const uint8_t* src[1] = {reinterpret_cast<const uint8_t*>(px.data())};
    const int stride[1] = {int(w * 4)};
    sws_scale(sws_, src, stride, 0, int(h), picture_->data, picture_->linesize);
    int64_t pts = (now - start_ns_) / 1000000;
    // Timestamps must rise strictly. Two pictures within millisecond 16 get 16 and 17; one from
    // before the start gets 0, as last_pts_ begins at -1.
    if (pts <= last_pts_) pts = last_pts_ + 1;
    last_pts_ = pts;
    picture_->pts = pts;
    encode(venc_, vs_, picture_);
    has_picture_ = true;
  }

  void sound(const std::vector<uint8_t>& bytes, uint32_t format, uint32_t channels, uint32_t rate) override {
    if (!header_ || bytes.empty() || channels == 0 || rate == 0) return;
    // A resampler fits one input layout and rate. The in_ fields are set only once it works, and
    // after a failure swr_ is null, so the next call tries again.
    if (!swr_ || format != in_format_ || channels != in_channels_ || rate != in_rate_) {
      swr_free(&swr_);
      AVChannelLayout in{}, out{};
      av_channel_layout_default(&in, int(channels));
      av_channel_layout_default(&out, kSoundChannels);
      if (swr_alloc_set_opts2(&swr_, &out, AV_SAMPLE_FMT_FLTP, kSoundRate, &in, AV_SAMPLE_FMT_S16, int(rate), 0,
                              nullptr) < 0 ||
          swr_init(swr_) < 0) {
        swr_free(&swr_);
        return;
      }
      in_format_ = format;
      in_channels_ = channels;
      in_rate_ = rate;
    }
    const std::vector<int16_t> s16 = to_s16(bytes, format);
    const int in_frames = int(s16.size() / channels);
    // Sound follows the pictures' clock: a pause in the program's sound
    // (not in the program) becomes silence in the recording.
    const int64_t due = (clock_() - start_ns_) * kSoundRate / 1000000000LL;
    const int64_t coming = int64_t(in_frames) * kSoundRate / rate;
    // Gaps up to 9600 frames (0.2 s) are left alone, since sound arrives in uneven chunks. With
    // due at 96000, 4800 frames coming and 48000 queued, 43200 frames of silence go in first.
    if (due - coming - queued_frames() > kSoundRate / 5) pad_silence(due - coming - queued_frames());
    // An upper bound that includes samples the resampler still holds. The room must be made before
    // the pointers below are taken, because a resize can move the vectors.
    const int cap = swr_get_out_samples(swr_, in_frames);
    ensure(cap);
    const uint8_t* in[1] = {reinterpret_cast<const uint8_t*>(s16.data())};
    uint8_t* outp[2] = {reinterpret_cast<uint8_t*>(&left_[filled_]), reinterpret_cast<uint8_t*>(&right_[filled_])};
    const int got = swr_convert(swr_, outp, cap, in, in_frames);
    if (got > 0) filled_ += size_t(got);
    flush_sound(false);
  }

  void finish() override {
    if (!fmt_) return;
    if (header_) {
      const int64_t end = (clock_() - start_ns_) / 1000000;
      // Repeats the last picture at the closing time, so that it stays visible until the end
      // instead of stopping at its own timestamp.
      if (has_picture_ && end > last_pts_) {
        picture_->pts = end;
        encode(venc_, vs_, picture_);
      }
      // The sound track lasts as long as the pictures.
      const int64_t due = (clock_() - start_ns_) * kSoundRate / 1000000000LL;
      if (due > queued_frames()) pad_silence(due - queued_frames());
      flush_sound(true);
      // A null frame tells an encoder that no more input comes and makes it release the packets it
      // held back. These must reach the file before the trailer.
      encode(venc_, vs_, nullptr);
      encode(aenc_, as_, nullptr);
      av_write_trailer(fmt_);
    }
    if (fmt_->pb) avio_closep(&fmt_->pb);
    avcodec_free_context(&venc_);
    avcodec_free_context(&aenc_);
    av_frame_free(&picture_);
    sws_freeContext(sws_);
    sws_ = nullptr;
    swr_free(&swr_);
    avformat_free_context(fmt_);
    // Makes a second call return at once; the cleared header_ does the same for video and sound.
    fmt_ = nullptr;
    header_ = false;
  }

  const std::string& path() const override { return path_; }

 private:
  bool fail(std::string& error, const std::string& what) {
    error = what;
    return false;
  }

  // The sound track's length so far in 48 kHz frames: those given to the encoder plus those still
  // collected.
  int64_t queued_frames() const { return sound_pts_ + int64_t(filled_); }

  void ensure(int frames) {
    // The vectors only grow here and may be longer than the valid sound; filled_ says how much of
    // them counts.
    if (left_.size() < filled_ + size_t(frames)) {
      left_.resize(filled_ + size_t(frames));
      right_.resize(filled_ + size_t(frames));
    }
  }

  void pad_silence(int64_t frames) {
    ensure(int(frames));
    std::fill(left_.begin() + long(filled_), left_.begin() + long(filled_ + size_t(frames)), 0.f);
    std::fill(right_.begin() + long(filled_), right_.begin() + long(filled_ + size_t(frames)), 0.f);
    filled_ += size_t(frames);
  }

  // Encodes whole encoder frames of the collected sound (and the rest at
  // the end).
  void flush_sound(bool all) {
    size_t at = 0;
    // With 2500 frames collected and a frame size of 1024, two frames are encoded and 452 stay for
    // the next call. With `all` set, those 452 go out as a short last frame.
    while (filled_ - at >= size_t(frame_size_) || (all && filled_ > at)) {
      const int n = int(std::min<size_t>(filled_ - at, size_t(frame_size_)));
      AVFrame* f = av_frame_alloc();
      f->format = AV_SAMPLE_FMT_FLTP;
      f->nb_samples = n;
      f->sample_rate = kSoundRate;
      av_channel_layout_default(&f->ch_layout, kSoundChannels);
      av_frame_get_buffer(f, 0);
      std::memcpy(f->data[0], &left_[at], size_t(n) * sizeof(float));
      std::memcpy(f->data[1], &right_[at], size_t(n) * sizeof(float));
      // Counted in samples, which matches the sound encoder's time base of 1/48000.
      f->pts = sound_pts_;
      sound_pts_ += n;
      encode(aenc_, as_, f);
      av_frame_free(&f);
      at += size_t(n);
    }
    left_.erase(left_.begin(), left_.begin() + long(at));
    right_.erase(right_.begin(), right_.begin() + long(at));
    filled_ -= at;
  }

  void encode(AVCodecContext* c, AVStream* s, AVFrame* f) {
    if (avcodec_send_frame(c, f) < 0) return;
    AVPacket* p = av_packet_alloc();
    // Runs until the encoder wants more input or is drained; one frame may yield no packet or
    // several.
    while (avcodec_receive_packet(c, p) == 0) {
      // The muxer may have chosen another time base for the stream when the header was written.
      av_packet_rescale_ts(p, c->time_base, s->time_base);
      p->stream_index = s->index;
      // Takes over the packet's data and leaves p blank, ready for the next round.
      av_interleaved_write_frame(fmt_, p);
    }
    av_packet_free(&p);
  }

  std::string path_;
  AVFormatContext* fmt_ = nullptr;
  AVStream *vs_ = nullptr, *as_ = nullptr;
  AVCodecContext *venc_ = nullptr, *aenc_ = nullptr;
  AVFrame* picture_ = nullptr;
  SwsContext* sws_ = nullptr;
  SwrContext* swr_ = nullptr;
  uint32_t width_ = 0, height_ = 0;
  uint32_t in_format_ = 0, in_channels_ = 0, in_rate_ = 0;
  int frame_size_ = 1024;
  std::vector<float> left_, right_;
  size_t filled_ = 0;
  int64_t sound_pts_ = 0;
  Clock clock_;
  int64_t start_ns_ = 0;  // the program's time at the start
  int64_t last_pts_ = -1;
  bool header_ = false;
  bool has_picture_ = false;
};

}  // namespace

std::unique_ptr<Recorder> Recorder::start(const std::string& path, uint32_t w, uint32_t h, Clock clock,
                                          std::string& error) {
  auto r = std::make_unique<WebmRecorder>();
  // On failure r is destroyed here, which releases whatever open had set up.
  if (!r->open(path, w, h, std::move(clock), error)) return nullptr;
  return r;
}

}  // namespace consolesim::window
