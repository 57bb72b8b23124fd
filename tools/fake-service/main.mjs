#!/usr/bin/env node
// Runs the fake service for a manual session: node tools/fake-service/main.mjs [--port 8000]
import { parseArgs } from 'node:util';
import { createFakeService } from './server.mjs';

const USAGE = `Cách dùng: node tools/fake-service/main.mjs [tùy chọn]
  --port <số>             cổng trên 127.0.0.1 (mặc định 8000; 0 = cổng trống bất kỳ)
  --min-version <x.y.z>   phiên bản tối thiểu mà dịch vụ chấp nhận
  --latest <x.y.z>        phiên bản mới nhất trong /updates/latest.json
  --access-ttl <giây>     thời hạn của mã truy cập (mặc định 900)
  --latency <ms>          mỗi phản hồi chờ thêm bấy nhiêu mili giây (mặc định 0)
  --google-client-id <id> bật đăng nhập Google giả
  --quiet                 không in từng yêu cầu`;

let args;
try {
  args = parseArgs({
    options: {
      port: { type: 'string', default: '8000' },
      'min-version': { type: 'string' },
      latest: { type: 'string' },
      'access-ttl': { type: 'string' },
      latency: { type: 'string', default: '0' },
      'google-client-id': { type: 'string' },
      quiet: { type: 'boolean', default: false },
      help: { type: 'boolean', default: false },
    },
  }).values;
} catch (e) {
  console.error(e instanceof Error ? e.message : String(e));
  console.error(USAGE);
  process.exit(2);
}
if (args.help) {
  console.log(USAGE);
  process.exit(0);
}

function wholeNumber(name, text) {
  if (!/^\d+$/.test(text)) {
    console.error(`--${name} phải là số nguyên không âm, nhận được "${text}"`);
    process.exit(2);
  }
  return Number(text);
}

const port = wholeNumber('port', args.port);
const latency = wholeNumber('latency', args.latency);
const ttl =
  args['access-ttl'] === undefined ? undefined : wholeNumber('access-ttl', args['access-ttl']);

const DEMO = {
  email: 'giaovien@example.vn',
  password: 'matkhau123',
  fullName: 'Nguyễn Thị Giáo Viên',
};

let service;
try {
  service = await createFakeService({
    port,
    minAppVersion: args['min-version'] ?? null,
    latestVersion: args.latest,
    accessTokenTtlMs: ttl === undefined ? undefined : ttl * 1000,
    latencyMs: latency,
    google: args['google-client-id'] ? { clientId: args['google-client-id'] } : undefined,
    users: [DEMO],
  });
} catch (e) {
  console.error(`Không mở được cổng ${port}: ${e instanceof Error ? e.message : String(e)}`);
  process.exit(1);
}

console.log(`Dịch vụ giả đang chạy tại ${service.url}`);
console.log(`Tài khoản mẫu: ${DEMO.email} / ${DEMO.password}`);
console.log('Mã đặt lại mật khẩu được in ra đây khi có yêu cầu. Ctrl+C để dừng.');

if (!args.quiet) {
  let seen = 0;
  setInterval(() => {
    for (; seen < service.requests.length; seen += 1) {
      const r = service.requests[seen];
      console.log(`${new Date(r.at).toISOString()} ${r.method} ${r.path}`);
      if (r.path === '/v1/auth/password/forgot' && r.json && typeof r.json.email === 'string') {
        console.log(
          `  mã đặt lại cho ${r.json.email}: ${service.resetCodeFor(r.json.email) ?? '(không có tài khoản)'}`,
        );
      }
    }
  }, 200).unref();
}

const stop = async () => {
  await service.close();
  process.exit(0);
};
process.on('SIGINT', stop);
process.on('SIGTERM', stop);
