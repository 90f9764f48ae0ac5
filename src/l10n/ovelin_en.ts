<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>Ovelin</name>
    <message>
        <source>数据&quot;%1&quot;不识别</source>
        <translation>&quot;%1&quot; is not a hex byte.</translation>
    </message>
    <message>
        <source>数据长度不能超过%1个字节</source>
        <translation>The message can be at most %1 bytes long.</translation>
    </message>
    <message>
        <source>报文内容:</source>
        <translation>Message:</translation>
    </message>
    <message>
        <source>CRC校验</source>
        <translation>Add CRC</translation>
    </message>
    <message>
        <source>BCC校验</source>
        <translation>Add BCC</translation>
    </message>
    <message>
        <source>发送</source>
        <translation>Send</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>退出</source>
        <translation>Exit</translation>
    </message>
    <message>
        <source>关于</source>
        <translation>About</translation>
    </message>
    <message>
        <source>收到报文:</source>
        <translation>Replies:</translation>
    </message>
    <message>
        <source>清空收发报文</source>
        <translation>Clear all</translation>
    </message>
    <message>
        <source>整理发送报文</source>
        <translation>Tidy message</translation>
    </message>
    <message>
        <source>串口</source>
        <translation>Serial</translation>
    </message>
    <message>
        <source>波特率</source>
        <translation>Baud</translation>
    </message>
    <message>
        <source>校验</source>
        <translation>Parity</translation>
    </message>
    <message>
        <source>数据位</source>
        <translation>Data bits</translation>
    </message>
    <message>
        <source>停止位</source>
        <translation>Stop bits</translation>
    </message>
    <message>
        <source>目的IP</source>
        <translation>Peer IP</translation>
    </message>
    <message>
        <source>目的端口</source>
        <translation>Peer port</translation>
    </message>
    <message>
        <source>监听端口</source>
        <translation>Local port</translation>
    </message>
    <message>
        <source>配置</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>收发配置</source>
        <translation>Sending</translation>
    </message>
    <message>
        <source>超时时间</source>
        <translation>Time-out</translation>
    </message>
    <message>
        <source>通信类型</source>
        <translation>Channel</translation>
    </message>
    <message>
        <source>发收</source>
        <translation>Once</translation>
    </message>
    <message>
        <source>循环发收</source>
        <translation>Loop</translation>
    </message>
    <message>
        <source>监听</source>
        <translation>Listen</translation>
    </message>
    <message>
        <source>监控</source>
        <translation>Watch</translation>
    </message>
    <message>
        <source>连接</source>
        <translation>Link</translation>
    </message>
    <message>
        <source>次数  延迟</source>
        <translation>Count  Delay</translation>
    </message>
    <message>
        <source>次数</source>
        <translation>Count</translation>
    </message>
    <message>
        <source>延迟</source>
        <translation>Delay</translation>
    </message>
    <message>
        <source>无校验</source>
        <translation>None</translation>
    </message>
    <message>
        <source>奇校验</source>
        <translation>Odd</translation>
    </message>
    <message>
        <source>偶校验</source>
        <translation>Even</translation>
    </message>
    <message>
        <source>0校验</source>
        <translation>Space</translation>
    </message>
    <message>
        <source>1校验</source>
        <translation>Mark</translation>
    </message>
    <message>
        <source>关于 Ovelin(&amp;A)...</source>
        <translation>&amp;About Ovelin...</translation>
    </message>
    <message>
        <source>恢复默认设置</source>
        <translation>Restore default settings</translation>
    </message>
    <message>
        <source>提示</source>
        <translation>Note</translation>
    </message>
    <message>
        <source>请输入一个整数。</source>
        <translation>Please enter an integer.</translation>
    </message>
    <message>
        <source>请输入一个正整数。</source>
        <translation>Please enter a positive integer.</translation>
    </message>
    <message>
        <source>数据长度应为偶数个</source>
        <translation>The message needs an even number of hex digits.</translation>
    </message>
    <message>
        <source>关于 Ovelin</source>
        <translation>About Ovelin</translation>
    </message>
    <message>
        <source>Ovelin 1.0 版</source>
        <translation>Ovelin version 1.0</translation>
    </message>
    <message>
        <source>串口与网络报文收发测试工具</source>
        <translation>Message tester for serial lines and IP networks</translation>
    </message>
    <message>
        <source>产品版本 %1</source>
        <translation>Product version %1</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>显示本帮助后退出。</source>
        <translation>Show this help and exit.</translation>
    </message>
    <message>
        <source>显示版本后退出。</source>
        <translation>Show the version and exit.</translation>
    </message>
    <message>
        <source>窗口的语言：zh（中文，默认）或 en（英文）。</source>
        <translation>Language of the window: zh (Chinese, the default) or en (English).</translation>
    </message>
    <message>
        <source>语言</source>
        <translation>language</translation>
    </message>
    <message>
        <source>不认识的语言“%1”：请用 zh 或 en。</source>
        <translation>Unknown language &quot;%1&quot;: use zh or en.</translation>
    </message>
    <message>
        <source>多余的参数“%1”。</source>
        <translation>Unexpected argument &quot;%1&quot;.</translation>
    </message>
    <message>
        <source>Windows 套接字初始化失败。</source>
        <translation>Windows sockets initialization failed.</translation>
    </message>
    <message>
        <source>发送 %1  回复 %2  超时 %3  CRC错 %4</source>
        <translation>Sent %1  Replies %2  Time-outs %3  CRC errors %4</translation>
    </message>
    <message>
        <source>发送 %1  回复 %2  超时 %3  CRC错 %4  往返 最小 %5 平均 %6 最大 %7 ms</source>
        <translation>Sent %1  Replies %2  Time-outs %3  CRC errors %4  Round trip min %5 avg %6 max %7 ms</translation>
    </message>
    <message>
        <source>run 只运行一个序列文件（又给了“%1”）</source>
        <translation>run takes one sequence file (“%1” as well)</translation>
    </message>
    <message>
        <source>%1：文件名是空的</source>
        <translation>%1: the file name is empty</translation>
    </message>
    <message>
        <source>run 需要一个序列文件</source>
        <translation>run needs a sequence file</translation>
    </message>
    <message>
        <source>超时，没有回复</source>
        <translation>timed out, no reply</translation>
    </message>
    <message>
        <source>第 %1 个字节（%2）不同：应为 %3</source>
        <translation>byte %1 (%2) differs: expected %3</translation>
    </message>
    <message>
        <source>应当没有数据，却收到了</source>
        <translation>data arrived where none should</translation>
    </message>
    <message>
        <source>通道不能发送（未连接）</source>
        <translation>the channel cannot send (not connected)</translation>
    </message>
    <message>
        <source>无法生成要发送的帧：%1</source>
        <translation>cannot make the frame to send: %1</translation>
    </message>
    <message>
        <source>序列文件没有 [channel]：请给出通道：--serial、--udp 或 --tcp</source>
        <translation>the sequence file has no [channel]: give a channel: --serial, --udp or --tcp</translation>
    </message>
    <message>
        <source>发送 %1</source>
        <translation>sent     %1</translation>
    </message>
    <message>
        <source>期望 %1</source>
        <translation>expected %1</translation>
    </message>
    <message>
        <source>收到 %1</source>
        <translation>received %1</translation>
    </message>
    <message>
        <source>通过 %1  失败 %2  跳过 %3</source>
        <translation>Passed %1  Failed %2  Skipped %3</translation>
    </message>
    <message>
        <source>无法写入 JUnit 报告 %1：%2</source>
        <translation>cannot write the JUnit report %1: %2</translation>
    </message>
    <message>
        <source>%1 校验%2</source>
        <translation>%1 check%2</translation>
    </message>
    <message>
        <source>任意字节</source>
        <translation>any byte</translation>
    </message>
    <message>
        <source>帧结束</source>
        <translation>end of frame</translation>
    </message>
    <message>
        <source>更多字节</source>
        <translation>more bytes</translation>
    </message>
    <message>
        <source>
ovelin-cli run FILE [通道] [选项]
  逐步运行序列文件 FILE（TOML，见 README），每步结束时打印 PASS、FAIL 或
  SKIP。通道省略时用文件的 [channel]。文件里的错误（带行号和列号）全部
  列出后退出，不打开通道，不发送。
  --set NAME=VALUE   改写文件 [set] 里的值（可多次）
  --junit FILE       写 JUnit XML 报告（每步一个 testcase）
  --json             每步一行 JSON 对象，最后是统计
  --log FILE         同 send
  --modbus-tcp       同 send；也可写在文件的 [channel] 里：modbus-tcp = true
  --library FILE     send-entry 步骤取条目的报文库（默认：窗口的报文库）
  Ctrl+C 在正在收发的帧结束后停止；再按一次不等它，该步记为 STOP（中断）。
  写出已有的报告，退出状态 1。
  退出状态：0 每步都通过；1 有一步失败或被停止；2 文件或通道不能用。
  ovelin-cli run --serial /dev/ttyUSB0 --set unit=5 --junit report.xml seq.toml
</source>
        <translation>
ovelin-cli run FILE [CHANNEL] [OPTIONS]
  Runs the sequence file FILE (TOML, see the README) step by step and prints
  PASS, FAIL or SKIP as each step ends. Without a channel option the file&apos;s
  [channel] is used. Errors in the file are all listed (with line and column)
  before anything is opened or sent.
  --set NAME=VALUE   overrides a value of the file&apos;s [set] (may be repeated)
  --junit FILE       writes a JUnit XML report (one testcase per step)
  --json             one JSON object per step, then the summary
  --log FILE         as for send
  --modbus-tcp       as for send; or modbus-tcp = true in the file&apos;s [channel]
  --library FILE     the message library send-entry steps take their entries
                     from (by default the window&apos;s library)
  Ctrl+C stops after the frame in flight; a second one does not wait for it,
  and its step shows as STOP (interrupted). The report so far is written,
  exit status 1.
  Exit status: 0 every step passed; 1 a step failed or the run was stopped;
  2 the file or the channel cannot be used.
  ovelin-cli run --serial /dev/ttyUSB0 --set unit=5 --junit report.xml seq.toml
</translation>
    </message>
    <message>
        <source>往返 %1 ms</source>
        <translation>round trip %1 ms</translation>
    </message>
    <message>
        <source>CRC错</source>
        <translation>bad CRC</translation>
    </message>
    <message>
        <source>与 --expect 不符</source>
        <translation>not as --expect</translation>
    </message>
    <message>
        <source>统计</source>
        <translation>Stats</translation>
    </message>
    <message>
        <source>记录到文件...</source>
        <translation>Log to file...</translation>
    </message>
    <message>
        <source>记录到文件</source>
        <translation>Log to file</translation>
    </message>
    <message>
        <source>把每个发出的帧、回复、超时和监听到的数据追加记录到文件。</source>
        <translation>Append every frame sent, reply, time-out and received listen chunk to the file.</translation>
    </message>
    <message>
        <source>文件</source>
        <translation>file</translation>
    </message>
    <message>
        <source>绑定串口失败！%1: %2</source>
        <translation>cannot open serial port %1: %2</translation>
    </message>
    <message>
        <source>被其他程序占用（进程 %1）</source>
        <translation>in use by another program (process %1)</translation>
    </message>
    <message>
        <source>被其他程序占用（进程 %1 %2）</source>
        <translation>in use by another program (process %1 %2)</translation>
    </message>
    <message>
        <source>驱动不支持波特率 %1</source>
        <translation>the driver does not take baud rate %1</translation>
    </message>
    <message>
        <source>设备不存在</source>
        <translation>no such device</translation>
    </message>
    <message>
        <source>没有权限（把用户加入 dialout 组：sudo usermod -aG dialout $USER，然后重新登录）</source>
        <translation>permission denied (add the user to the dialout group: sudo usermod -aG dialout $USER, then log in again)</translation>
    </message>
    <message>
        <source>被其他程序占用</source>
        <translation>in use by another program</translation>
    </message>
    <message>
        <source>不是串口设备</source>
        <translation>not a serial device</translation>
    </message>
    <message>
        <source>未连接，未发送</source>
        <translation>Not connected: nothing sent</translation>
    </message>
    <message>
        <source>串口设置...</source>
        <translation>Serial settings...</translation>
    </message>
    <message>
        <source>串口设置</source>
        <translation>Serial settings</translation>
    </message>
    <message>
        <source>输出线</source>
        <translation>Output lines</translation>
    </message>
    <message>
        <source>输入线</source>
        <translation>Input lines</translation>
    </message>
    <message>
        <source>读不到输入线：串口未打开，或设备没有这些线</source>
        <translation>Input lines unknown: the port is not open, or the device has no such lines</translation>
    </message>
    <message>
        <source>RS-485 模式</source>
        <translation>RS-485 mode</translation>
    </message>
    <message>
        <source>静默间隔</source>
        <translation>Quiet gap</translation>
    </message>
    <message>
        <source>间隔(ms)</source>
        <translation>Gap (ms)</translation>
    </message>
    <message>
        <source>3.5 字符</source>
        <translation>3.5 characters</translation>
    </message>
    <message>
        <source>发送时 RTS 为高</source>
        <translation>RTS high while sending</translation>
    </message>
    <message>
        <source>发送后 RTS 为高</source>
        <translation>RTS high after sending</translation>
    </message>
    <message>
        <source>发送前延时(ms)</source>
        <translation>Delay before sending (ms)</translation>
    </message>
    <message>
        <source>发送后延时(ms)</source>
        <translation>Delay after sending (ms)</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>驱动不支持 RS-485 模式（%1）</source>
        <translation>The driver has no RS-485 mode (%1)</translation>
    </message>
    <message>
        <source>报文内容、串口和其他全部设置都将回到初次启动时的样子。要恢复默认设置吗？</source>
        <translation>The message, the port and every other setting go back to those of a fresh start. Restore the default settings?</translation>
    </message>
    <message>
        <source>%1
本次的设置只保存在内存中，退出后不会保留。</source>
        <translation>%1
The settings of this run are kept in memory only: they are lost when it ends.</translation>
    </message>
    <message>
        <source>没有可用的主目录：HOME 与 XDG_CONFIG_HOME 都不是绝对路径，用户数据库里也没有。</source>
        <translation>There is no home to keep the settings in: neither HOME nor XDG_CONFIG_HOME is an absolute path, and the user database names none.</translation>
    </message>
    <message>
        <source>设置文件 %1 不是普通文件，没有读取。</source>
        <translation>The settings file %1 is not a regular file and was not read.</translation>
    </message>
    <message>
        <source>设置文件 %1 大于 %2 字节，没有读取。</source>
        <translation>The settings file %1 is larger than %2 bytes and was not read.</translation>
    </message>
    <message>
        <source>无法读取设置文件 %1：%2。</source>
        <translation>The settings file %1 cannot be read: %2.</translation>
    </message>
    <message>
        <source>是</source>
        <translation>&amp;Yes</translation>
    </message>
    <message>
        <source>否</source>
        <translation>&amp;No</translation>
    </message>
    <message>
        <source>绑定串口失败！</source>
        <translation>Cannot open the serial port!</translation>
    </message>
    <message>
        <source>打开失败</source>
        <translation>cannot be opened</translation>
    </message>
    <message>
        <source>%1失败：%2</source>
        <translation>%1 failed: %2</translation>
    </message>
    <message>
        <source>读取串口</source>
        <translation>Reading the serial port</translation>
    </message>
    <message>
        <source>写入串口</source>
        <translation>Writing to the serial port</translation>
    </message>
    <message>
        <source>配置串口</source>
        <translation>Configuring the serial port</translation>
    </message>
    <message>
        <source>串口已断开，等待设备重新接入</source>
        <translation>serial port gone, waiting for the device to come back</translation>
    </message>
    <message>
        <source>串口已重新打开</source>
        <translation>serial port open again</translation>
    </message>
    <message>
        <source>网络初始化失败！</source>
        <translation>Cannot set up the network channel!</translation>
    </message>
    <message>
        <source>链接成功</source>
        <translation>Connected</translation>
    </message>
    <message>
        <source>链接失败</source>
        <translation>Cannot connect</translation>
    </message>
    <message>
        <source>监听端口绑定失败</source>
        <translation>Cannot listen on the port</translation>
    </message>
    <message>
        <source>(系统控制台)</source>
        <translation>(system console)</translation>
    </message>
    <message>
        <source>%1 是系统控制台：内核在这条线上输出消息，也可能有登录程序在读它。仍要打开吗？</source>
        <translation>%1 is the system console: the kernel writes its messages on this line, and a login program may be reading it. Open it all the same?</translation>
    </message>
    <message>
        <source>%1: 系统控制台，未打开</source>
        <translation>%1: the system console, not opened</translation>
    </message>
    <message>
        <source>次数为 0，没有发送：请在“次数”中填入循环发送的次数</source>
        <translation>Count is 0, nothing sent: enter in &quot;Count&quot; how many times the loop sends</translation>
    </message>
    <message>
        <source>无法打开记录文件 %1：%2</source>
        <translation>Cannot open log file %1: %2</translation>
    </message>
    <message>
        <source>写入记录文件 %1 失败，记录已停止：%2</source>
        <translation>Cannot write to log file %1, logging stopped: %2</translation>
    </message>
    <message>
        <source>%1 已打开</source>
        <translation>%1 open</translation>
    </message>
    <message>
        <source>%1 已断开，等待设备重新接入</source>
        <translation>%1 gone, waiting for the device to come back</translation>
    </message>
    <message>
        <source>串口未打开</source>
        <translation>Serial port not open</translation>
    </message>
    <message>
        <source>TCP %1 已连接</source>
        <translation>TCP %1 connected</translation>
    </message>
    <message>
        <source>TCP %1 连接已断开，正在重连</source>
        <translation>TCP %1 connection lost, connecting again</translation>
    </message>
    <message>
        <source>TCP %1 链接失败：%2</source>
        <translation>TCP %1 cannot connect: %2</translation>
    </message>
    <message>
        <source>TCP %1 未连接</source>
        <translation>TCP %1 not connected</translation>
    </message>
    <message>
        <source>TCP 未连接</source>
        <translation>TCP not connected</translation>
    </message>
    <message>
        <source>发往 %1</source>
        <translation>to %1</translation>
    </message>
    <message>
        <source>监听 %1</source>
        <translation>listening on %1</translation>
    </message>
    <message>
        <source>UDP 未打开</source>
        <translation>UDP not open</translation>
    </message>
    <message>
        <source>记录到 %1</source>
        <translation>logging to %1</translation>
    </message>
    <message>
        <source>程序启动。。。</source>
        <translation>Program started...</translation>
    </message>
    <message>
        <source>收到报文 &lt;-- </source>
        <translation>Received &lt;-- </translation>
    </message>
    <message>
        <source>超时  &lt;%1 ms&gt;</source>
        <translation>Time-out  &lt;%1 ms&gt;</translation>
    </message>
    <message>
        <source>超时</source>
        <translation>Time-out</translation>
    </message>
    <message>
        <source>（控制台输出受阻，丢弃 %1 行）</source>
        <translation>(console output blocked, %1 lines dropped)</translation>
    </message>
    <message>
        <source>文件或目录不存在</source>
        <translation>no such file or directory</translation>
    </message>
    <message>
        <source>路径中有一段不是目录</source>
        <translation>a part of the path is not a directory</translation>
    </message>
    <message>
        <source>没有权限</source>
        <translation>permission denied</translation>
    </message>
    <message>
        <source>不允许这样做</source>
        <translation>operation not permitted</translation>
    </message>
    <message>
        <source>文件系统是只读的</source>
        <translation>read-only file system</translation>
    </message>
    <message>
        <source>资源暂时不可用</source>
        <translation>resource temporarily unavailable</translation>
    </message>
    <message>
        <source>设备不支持这项操作</source>
        <translation>the device does not support this operation</translation>
    </message>
    <message>
        <source>端口已被占用</source>
        <translation>port in use</translation>
    </message>
    <message>
        <source>本机没有这个地址</source>
        <translation>address not available on this machine</translation>
    </message>
    <message>
        <source>连接被拒绝</source>
        <translation>connection refused</translation>
    </message>
    <message>
        <source>主机不可达</source>
        <translation>host unreachable</translation>
    </message>
    <message>
        <source>网络不可达</source>
        <translation>network unreachable</translation>
    </message>
    <message>
        <source>网络已断开</source>
        <translation>network is down</translation>
    </message>
    <message>
        <source>连接超时</source>
        <translation>timed out</translation>
    </message>
    <message>
        <source>连接被对方重置</source>
        <translation>connection reset by the peer</translation>
    </message>
    <message>
        <source>连接已中止</source>
        <translation>connection aborted</translation>
    </message>
    <message>
        <source>对方已关闭</source>
        <translation>closed by the other end</translation>
    </message>
    <message>
        <source>未连接</source>
        <translation>not connected</translation>
    </message>
    <message>
        <source>已经连接</source>
        <translation>already connected</translation>
    </message>
    <message>
        <source>已取消</source>
        <translation>cancelled</translation>
    </message>
    <message>
        <source>设备上没有空间</source>
        <translation>no space left on the device</translation>
    </message>
    <message>
        <source>超出磁盘配额</source>
        <translation>disk quota exceeded</translation>
    </message>
    <message>
        <source>文件太大</source>
        <translation>file too large</translation>
    </message>
    <message>
        <source>这是一个目录</source>
        <translation>is a directory</translation>
    </message>
    <message>
        <source>文件已存在</source>
        <translation>file exists</translation>
    </message>
    <message>
        <source>文件名太长</source>
        <translation>file name too long</translation>
    </message>
    <message>
        <source>符号链接层数太多</source>
        <translation>too many levels of symbolic links</translation>
    </message>
    <message>
        <source>打开的文件太多</source>
        <translation>too many open files</translation>
    </message>
    <message>
        <source>输入输出错误</source>
        <translation>input/output error</translation>
    </message>
    <message>
        <source>参数无效</source>
        <translation>invalid argument</translation>
    </message>
    <message>
        <source>文件描述符无效</source>
        <translation>bad file descriptor</translation>
    </message>
    <message>
        <source>内存不足</source>
        <translation>out of memory</translation>
    </message>
    <message>
        <source>缓冲区不足</source>
        <translation>no buffer space available</translation>
    </message>
    <message>
        <source>报文太长</source>
        <translation>message too long</translation>
    </message>
    <message>
        <source>不支持这项操作</source>
        <translation>operation not supported</translation>
    </message>
    <message>
        <source>系统错误 %1</source>
        <translation>%2 (%1)</translation>
    </message>
    <message>
        <source>--serial：“%1”的段太多（PORT[:BAUD[:PARITY[:DATA[:STOP]]]]）</source>
        <translation>--serial: too many pieces in &apos;%1&apos; (PORT[:BAUD[:PARITY[:DATA[:STOP]]]])</translation>
    </message>
    <message>
        <source>--serial：串口“%1”既不是设备路径（/dev/...），也不是 %2 之一</source>
        <translation>--serial: port &apos;%1&apos; is neither a device path (/dev/...) nor one of %2</translation>
    </message>
    <message>
        <source>--serial：校验“%1”不是 无校验、奇校验、偶校验、0校验、1校验 或 N、O、E、S、M 之一</source>
        <translation>--serial: parity &apos;%1&apos; is not one of None, Odd, Even, Space, Mark or N, O, E, S, M</translation>
    </message>
    <message>
        <source>--serial：数据位“%1”不是 %2 之一</source>
        <translation>--serial: data bits &apos;%1&apos; is not one of %2</translation>
    </message>
    <message>
        <source>--serial：停止位“%1”不是 %2 之一</source>
        <translation>--serial: stop bits &apos;%1&apos; is not one of %2</translation>
    </message>
    <message>
        <source>%1：“%2”不是 IP:端口</source>
        <translation>%1: &apos;%2&apos; is not IP:PORT</translation>
    </message>
    <message>
        <source>%1：“%2”不是点分十进制的 IPv4 地址</source>
        <translation>%1: &apos;%2&apos; is not a dotted decimal IPv4 address</translation>
    </message>
    <message>
        <source>%1：端口“%2”不是 1 到 65535 之间的数</source>
        <translation>%1: port &apos;%2&apos; is not a number from 1 to 65535</translation>
    </message>
    <message>
        <source>--lang 需要一个值（zh 或 en）</source>
        <translation>--lang needs a value (zh or en)</translation>
    </message>
    <message>
        <source>--lang：“%1”不是 zh 或 en</source>
        <translation>--lang: &apos;%1&apos; is not zh or en</translation>
    </message>
    <message>
        <source>listen 不带报文（“%1”）</source>
        <translation>listen takes no message (&apos;%1&apos;)</translation>
    </message>
    <message>
        <source>%1 需要一个值</source>
        <translation>%1 needs a value</translation>
    </message>
    <message>
        <source>只能给一个通道：--serial、--udp 或 --tcp</source>
        <translation>give exactly one channel: --serial, --udp or --tcp</translation>
    </message>
    <message>
        <source>--udp：监听端口“%1”不是 1 到 65535 之间的数</source>
        <translation>--udp: listen port &apos;%1&apos; is not a number from 1 to 65535</translation>
    </message>
    <message>
        <source>--timeout：“%1”不是毫秒数</source>
        <translation>--timeout: &apos;%1&apos; is not a number of milliseconds</translation>
    </message>
    <message>
        <source>--count：“%1”不是 1 到 4294967295 之间的整数</source>
        <translation>--count: &apos;%1&apos; is not a whole number from 1 to 4294967295</translation>
    </message>
    <message>
        <source>--delay：“%1”不是毫秒数（0 到 2147483647）</source>
        <translation>--delay: &apos;%1&apos; is not a number of milliseconds (0 to 2147483647)</translation>
    </message>
    <message>
        <source>--duration：“%1”不是秒数（0.001 到 2147483）</source>
        <translation>--duration: &apos;%1&apos; is not a number of seconds (0.001 to 2147483)</translation>
    </message>
    <message>
        <source>--log：文件名是空的</source>
        <translation>--log: the file name is empty</translation>
    </message>
    <message>
        <source>%2 不认识选项“%1”</source>
        <translation>unknown option &apos;%1&apos; for %2</translation>
    </message>
    <message>
        <source>请给出通道：--serial、--udp 或 --tcp</source>
        <translation>give a channel: --serial, --udp or --tcp</translation>
    </message>
    <message>
        <source>--gap：“%1”不是 1 到 10000 之间的毫秒数，也不是 auto</source>
        <translation>--gap: &quot;%1&quot; is neither milliseconds from 1 to 10000 nor auto</translation>
    </message>
    <message>
        <source>--gap 只用于 --serial</source>
        <translation>--gap is for --serial only</translation>
    </message>
    <message>
        <source>--gap 只用于 --serial 或 --tcp-listen：UDP 的帧是数据报</source>
        <translation>--gap is for --serial or --tcp-listen only: on UDP a frame is a datagram</translation>
    </message>
    <message>
        <source>--gap auto 只用于 --serial</source>
        <translation>--gap auto is for --serial only</translation>
    </message>
    <message>
        <source>--decode：不认识“%1”（只有 modbus）</source>
        <translation>--decode: unknown &quot;%1&quot; (only modbus)</translation>
    </message>
    <message>
        <source>  --decode modbus    在每个条目下用文字写出它的 Modbus RTU 请求和回复：
                     单元、功能、地址、数量、数值、异常码；--log 也记下
</source>
        <translation>  --decode modbus    under each entry, its Modbus RTU request and reply in
                     words: unit, function, address, count, values,
                     exception code; --log holds them too
</translation>
    </message>
    <message>
        <source>  --gap MS|auto      串口：线路静默 MS 毫秒（1..10000，50）结束回复；auto
                     为按波特率算的 3.5 个字符；Modbus RTU 请求的回复
                     一完整（CRC 正确）就结束，不等静默
</source>
        <translation>  --gap MS|auto      serial: a reply ends after MS ms of quiet on the line
                     (1..10000, 50); auto: 3.5 characters at the baud rate;
                     the reply to a Modbus RTU request ends as soon as it is
                     whole with its CRC right, without waiting
</translation>
    </message>
    <message>
        <source>报文</source>
        <translation>message</translation>
    </message>
    <message>
        <source>--serial：串口通道不接受“%1”</source>
        <translation>--serial: the serial channel refuses &apos;%1&apos;</translation>
    </message>
    <message>
        <source>通道不接受这些设置</source>
        <translation>the channel does not take these settings</translation>
    </message>
    <message>
        <source>读取线程无法启动</source>
        <translation>its reader thread cannot start</translation>
    </message>
    <message>
        <source>无法监听 UDP 端口 %1：%2</source>
        <translation>cannot listen on UDP port %1: %2</translation>
    </message>
    <message>
        <source>无法创建 UDP 套接字</source>
        <translation>cannot create a UDP socket</translation>
    </message>
    <message>
        <source>--udp：UDP 通道不接受“%1”</source>
        <translation>--udp: the UDP channel refuses &apos;%1&apos;</translation>
    </message>
    <message>
        <source>--tcp：TCP 通道不接受“%1”</source>
        <translation>--tcp: the TCP channel refuses &apos;%1&apos;</translation>
    </message>
    <message>
        <source>无法连接 %1：%2</source>
        <translation>cannot connect to %1: %2</translation>
    </message>
    <message>
        <source>（ovelin-cli --help 列出所有选项）</source>
        <translation>(ovelin-cli --help lists the options)</translation>
    </message>
    <message>
        <source>（输出太慢，丢失了 %1 条报告）</source>
        <translation>(%1 reports lost: the output was too slow)</translation>
    </message>
    <message>
        <source>--serial：波特率“%1”不是以位每秒计的速率（大于 0 的整数）</source>
        <translation>--serial: baud rate &apos;%1&apos; is not a rate in bits per second (a whole number above 0)</translation>
    </message>
    <message>
        <source>无法发送到 %1：未连接</source>
        <translation>cannot send to %1: not connected</translation>
    </message>
    <message>
        <source>找不到主目录，也就找不到窗口的报文库：请用 --library 给出文件</source>
        <translation>no home folder, so no window&apos;s library: give the file with --library</translation>
    </message>
    <message>
        <source>报文库 %1 不存在</source>
        <translation>library %1 does not exist</translation>
    </message>
    <message>
        <source>无法读取报文库 %1：%2</source>
        <translation>Cannot read the library %1: %2</translation>
    </message>
    <message>
        <source>、</source>
        <translation>, </translation>
    </message>
    <message>
        <source>报文库 %1 里有几条“%2”，请用 GROUP/NAME 选一条：%3</source>
        <translation>library %1 has several entries &apos;%2&apos;; pick one as GROUP/NAME: %3</translation>
    </message>
    <message>
        <source>报文库 %1 里没有“%2”</source>
        <translation>library %1 has no &apos;%2&apos;</translation>
    </message>
    <message>
        <source>报文库 %1 里没有“%2”；最接近的是：%3</source>
        <translation>library %1 has no &apos;%2&apos;; the closest: %3</translation>
    </message>
    <message>
        <source>报文库 %1 在读入之后被改动过，没有写入；请再试一次</source>
        <translation>library %1 was changed after it was read; nothing written, try again</translation>
    </message>
    <message>
        <source>报文库 %1 正由另一个程序写入，没有写入；请再试一次</source>
        <translation>library %1 is being written by another program; nothing written, try again</translation>
    </message>
    <message>
        <source>无法写入报文库 %1：%2</source>
        <translation>cannot write library %1: %2</translation>
    </message>
    <message>
        <source>（不能发送：%1）</source>
        <translation>(cannot be sent: %1)</translation>
    </message>
    <message>
        <source>无法读取 %1：%2</source>
        <translation>Cannot read %1: %2</translation>
    </message>
    <message>
        <source>%1 既不是宏文件（# Terminal macro file v2），也不是 Packet Sender 导出的报文列表</source>
        <translation>%1 is neither a macro file (# Terminal macro file v2) nor Packet Sender&apos;s exported packet list</translation>
    </message>
    <message>
        <source>无法导入为分组“%1”：%2</source>
        <translation>cannot import as group &apos;%1&apos;: %2</translation>
    </message>
    <message>
        <source>已把 %1 条报文导入报文库 %2 的新分组“%3”</source>
        <translation>imported %1 entries into library %2 as the new group &apos;%3&apos;</translation>
    </message>
    <message>
        <source>%1 里没有能导入的报文，报文库未改动</source>
        <translation>%1 holds nothing to import; the library is unchanged</translation>
    </message>
    <message>
        <source>“%1”改名为“%2”</source>
        <translation>&quot;%1&quot; renamed to &quot;%2&quot;</translation>
    </message>
    <message>
        <source>第 %1 行“%2”未导入：%3</source>
        <translation>line %1 &apos;%2&apos; not imported: %3</translation>
    </message>
    <message>
        <source>报文库里没有分组“%1”</source>
        <translation>the library has no group &apos;%1&apos;</translation>
    </message>
    <message>
        <source>无法写入 %1：%2</source>
        <translation>Cannot write %1: %2</translation>
    </message>
    <message>
        <source>已把 %1 条报文导出到 %2</source>
        <translation>exported %1 entries to %2</translation>
    </message>
    <message>
        <source>“%1”未导出：%2</source>
        <translation>&apos;%1&apos; not exported: %2</translation>
    </message>
    <message>
        <source>报文“%1”不能发送：%2</source>
        <translation>entry &apos;%1&apos; cannot be sent: %2</translation>
    </message>
    <message>
        <source>%1 的值是空的</source>
        <translation>%1 is empty</translation>
    </message>
    <message>
        <source>library 需要一个动作：%1</source>
        <translation>library needs an action: %1</translation>
    </message>
    <message>
        <source>library 不认识动作“%1”（%2）</source>
        <translation>library has no action &apos;%1&apos; (%2)</translation>
    </message>
    <message>
        <source>library %1 的参数不对（%2）</source>
        <translation>wrong arguments for library %1 (%2)</translation>
    </message>
    <message>
        <source>加上 %1 的报文</source>
        <translation>message with %1</translation>
    </message>
    <message>
        <source>checksums 不带参数（“%1”）</source>
        <translation>checksums takes no arguments (&apos;%1&apos;)</translation>
    </message>
    <message>
        <source>--name 和十六进制报文只能给一个（“%1”）</source>
        <translation>give --name or a hex message, not both (&apos;%1&apos;)</translation>
    </message>
    <message>
        <source>--library 要和 --name 一起给出</source>
        <translation>--library goes with --name</translation>
    </message>
    <message>
        <source>没有给出报文（十六进制字节，例如 01 03 00 00 00 01，或 --name 报文库里的名称）</source>
        <translation>no message given (hex bytes such as 01 03 00 00 00 01, or --name and a library entry)</translation>
    </message>
    <message>
        <source>用法：
  ovelin-cli send 通道 [选项] HEX...
  ovelin-cli send 通道 [选项] [--library FILE] --name [GROUP/]NAME
  ovelin-cli listen 通道 [选项]
  ovelin-cli checksums
  ovelin-cli library list | show NAME | import FILE | export FILE
  ovelin-cli --help | --version

像 Ovelin 窗口那样发送报文，把每个回复或超时打印成窗口里带编号和时间的
条目，附上往返时间，最后打印统计：发送（发出的帧）  回复  超时
CRC错（CRC 不对的回复）  往返（毫秒）。

通道（只给一个）：
  --serial PORT[:BAUD[:PARITY[:DATA[:STOP]]]]
                     PORT 设备路径（/dev/ttyUSB0）或 COM1..COM4；
                     BAUD 驱动接受的任何速率，如窗口列出的
                     1200..4000000（9600）；
                     PARITY 无校验 奇校验 偶校验 0校验 1校验 或 N O E S M
                     （无校验）；DATA 8 或 7（8）；STOP 1 或 2（1）
  --udp IP:PORT      send：UDP 对端（点分十进制 IP）
  --udp PORT         listen：本机的 UDP 端口
  --tcp IP:PORT      TCP 对端
</source>
        <translation>Usage:
  ovelin-cli send CHANNEL [options] HEX...
  ovelin-cli send CHANNEL [options] [--library FILE] --name [GROUP/]NAME
  ovelin-cli listen CHANNEL [options]
  ovelin-cli checksums
  ovelin-cli library list | show NAME | import FILE | export FILE
  ovelin-cli --help | --version

Sends a message as the Ovelin window does and prints every reply or
time-out as the window&apos;s numbered, time-stamped entry with its round trip,
then a summary: frames sent, replies, time-outs, CRC errors (replies with a
wrong CRC) and round trips (minimum, average and maximum in ms).

Channels (exactly one):
  --serial PORT[:BAUD[:PARITY[:DATA[:STOP]]]]
                     PORT a device path (/dev/ttyUSB0) or COM1..COM4;
                     BAUD any rate the driver takes, such as the window&apos;s
                     1200..4000000 (9600);
                     PARITY None Odd Even Space Mark or N O E S M
                     (None); DATA 8 or 7 (8); STOP 1 or 2 (1)
  --udp IP:PORT      send: the UDP peer (dotted decimal IP)
  --udp PORT         listen: the local UDP port
  --tcp IP:PORT      the TCP peer
</translation>
    </message>
    <message>
        <source>
listen 的选项：
  --duration S       S 秒后停止
  --count N          收到 N 块数据后停止
  --asc, --json      同 send
  --log FILE         把收到的每块数据（&lt;&lt;）各记一行，追加到 FILE
  Ctrl+C 或 SIGTERM 结束监听。

checksums：列出校验表：名称、位数、对 ASCII “123456789”的校验值、
通常的字节序（LE 低字节在前，BE 高字节在前）和别名。

library（--library FILE 选报文库文件，默认是窗口的报文库）：
  list               每条报文一行：GROUP/NAME、制表符、发送的字节
  show NAME          以报文库文件的格式显示这条报文，及它发送的字节
  import FILE        把宏文件（.tmf）或 Packet Sender 导出的报文列表
                     导入为新的分组（--group NAME，默认是文件名）
  export FILE        导出整个报文库或 --group 这一组：FILE 以 .tmf
                     结尾时为宏文件，否则为报文库文件

可放在任何位置：
  --lang LANG        zh（默认）或 en：说明、统计和消息的语言；条目
                     保持窗口显示的样子

循环中按 Ctrl+C，在正在收发的帧结束后停止；再按一次立即停止。

退出状态：0 每帧都收到回复（且与 --expect 相符）；1 有超时、CRC 不对
的回复或与 --expect 不符的回复，或导入、导出时有报文未能转换；2 用法
错误，报文库里没有这个名称，或通道、记录文件、报文库打不开。

示例：
</source>
        <translation>
listen options:
  --duration S       stop after S seconds
  --count N          stop after N chunks
  --asc, --json      as for send
  --log FILE         append a line for every chunk received (&lt;&lt;) to FILE
  Ctrl+C or SIGTERM ends listening.

checksums: lists the catalogue: name, width in bits, the check value over
the ASCII &quot;123456789&quot;, the usual byte order (LE low byte first, BE high byte
first) and the aliases.

library (--library FILE picks the library file, the window&apos;s by default):
  list               a line per entry: GROUP/NAME, a tab, the bytes it sends
  show NAME          the entry in the library file&apos;s format, and its bytes
  import FILE        a macro file (.tmf) or Packet Sender&apos;s exported packet
                     list as a new group (--group NAME, the file&apos;s name by
                     default)
  export FILE        the whole library, or the --group alone: a macro file
                     when FILE ends in .tmf, a library file otherwise

Anywhere on the line:
  --lang LANG        zh (the default) or en: the language of the notes, the
                     summary and the messages; the entries stay as the
                     window shows them

Ctrl+C during a loop stops after the frame in flight; a second one at once.

Exit status: 0 every frame answered (and as expected); 1 a time-out, a reply
with a wrong CRC or an unexpected reply, or entries an import or export could
not take; 2 a usage error, a name the library does not hold, or a channel,
log file or library that cannot be opened.

Examples:
</translation>
    </message>
    <message>
        <source>没有给出命令（send、listen、run、checksums、library、--help 或 --version）</source>
        <translation>no command given (send, listen, run, checksums, library, --help or --version)</translation>
    </message>
    <message>
        <source>不认识的命令“%1”（send、listen、run、checksums、library、--help 或 --version）</source>
        <translation>unknown command &apos;%1&apos; (send, listen, run, checksums, library, --help or --version)</translation>
    </message>
    <message>
        <source>校验算法：%1</source>
        <translation>Checksum: %1</translation>
    </message>
    <message>
        <source>编辑报文</source>
        <translation>Edit message</translation>
    </message>
    <message>
        <source>无</source>
        <translation>None</translation>
    </message>
    <message>
        <source>常规字节序</source>
        <translation>Usual byte order</translation>
    </message>
    <message>
        <source>低字节在前</source>
        <translation>Low byte first</translation>
    </message>
    <message>
        <source>高字节在前</source>
        <translation>High byte first</translation>
    </message>
    <message>
        <source>名称</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>格式</source>
        <translation>Format</translation>
    </message>
    <message>
        <source>字节序</source>
        <translation>Byte order</translation>
    </message>
    <message>
        <source>按键</source>
        <translation>Key</translation>
    </message>
    <message>
        <source>备注</source>
        <translation>Note</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>报文库</source>
        <translation>Message library</translation>
    </message>
    <message>
        <source>筛选：名称或字节</source>
        <translation>Filter: name or bytes</translation>
    </message>
    <message>
        <source>添加</source>
        <translation>Add</translation>
    </message>
    <message>
        <source>把报文内容添加为报文库的一条</source>
        <translation>Add the message as an entry of the library</translation>
    </message>
    <message>
        <source>报文库菜单</source>
        <translation>Library menu</translation>
    </message>
    <message>
        <source>打开报文库...</source>
        <translation>Open library...</translation>
    </message>
    <message>
        <source>打开报文库</source>
        <translation>Open library</translation>
    </message>
    <message>
        <source>报文库 (*.toml)</source>
        <translation>Message library (*.toml)</translation>
    </message>
    <message>
        <source>另存报文库...</source>
        <translation>Save library as...</translation>
    </message>
    <message>
        <source>另存报文库</source>
        <translation>Save library as</translation>
    </message>
    <message>
        <source>导入...</source>
        <translation>Import...</translation>
    </message>
    <message>
        <source>导入</source>
        <translation>Import</translation>
    </message>
    <message>
        <source>CuteCom 宏文件 (*.tmf);;Packet Sender 报文列表 (*.ini *.json *.txt);;所有文件 (*)</source>
        <translation>CuteCom macro file (*.tmf);;Packet Sender packet list (*.ini *.json *.txt);;All files (*)</translation>
    </message>
    <message>
        <source>导出...</source>
        <translation>Export...</translation>
    </message>
    <message>
        <source>导出</source>
        <translation>Export</translation>
    </message>
    <message>
        <source>报文库 (*.toml);;CuteCom 宏文件 (*.tmf)</source>
        <translation>Message library (*.toml);;CuteCom macro file (*.tmf)</translation>
    </message>
    <message>
        <source>新建分组...</source>
        <translation>New group...</translation>
    </message>
    <message>
        <source>撤销</source>
        <translation>Undo</translation>
    </message>
    <message>
        <source>编辑...</source>
        <translation>Edit...</translation>
    </message>
    <message>
        <source>重命名...</source>
        <translation>Rename...</translation>
    </message>
    <message>
        <source>复制一份</source>
        <translation>Duplicate</translation>
    </message>
    <message>
        <source>删除</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>移到分组</source>
        <translation>Move to group</translation>
    </message>
    <message>
        <source>重命名分组...</source>
        <translation>Rename group...</translation>
    </message>
    <message>
        <source>删除分组</source>
        <translation>Delete group</translation>
    </message>
    <message>
        <source>导出分组...</source>
        <translation>Export group...</translation>
    </message>
    <message>
        <source>导出分组</source>
        <translation>Export group</translation>
    </message>
    <message>
        <source>报文库 %1 无法读取（%2）。它已改名为 %3 保留，报文库从空开始。</source>
        <translation>The library %1 cannot be read (%2). It was kept as %3, and the library starts empty.</translation>
    </message>
    <message>
        <source>报文库 %1 无法读取（%2），未打开。</source>
        <translation>The library %1 cannot be read (%2); it was not opened.</translation>
    </message>
    <message>
        <source>报文库 %1 由更新版本的 Ovelin 写成（格式版本 %2），未打开，也不会被改写。</source>
        <translation>The library %1 was written by a newer Ovelin (format version %2); it was not opened and will not be written over.</translation>
    </message>
    <message>
        <source>无法保存报文库 %1：%2</source>
        <translation>Cannot save the library %1: %2</translation>
    </message>
    <message>
        <source>报文库 %1 已被另一个窗口或程序改过：这次修改没有保存，报文库已按文件重新读入。</source>
        <translation>The library %1 was changed by another window or program: this change was not saved, and the library was read again from the file.</translation>
    </message>
    <message>
        <source>报文库 %1 没有读入，不会被改写：这次修改没有保存。</source>
        <translation>The library %1 was not read and will not be written over: this change was not saved.</translation>
    </message>
    <message>
        <source>报文库 %1 正被另一个窗口保存：这次修改没有保存。</source>
        <translation>Another window is saving the library %1: this change was not saved.</translation>
    </message>
    <message>
        <source>报文库 %1 已被另一个窗口或程序改过，已重新读入：请再做一次这个修改。</source>
        <translation>The library %1 was changed by another window or program and has been read again: please make this change once more.</translation>
    </message>
    <message>
        <source>添加到报文库</source>
        <translation>Add to the library</translation>
    </message>
    <message>
        <source>名称：</source>
        <translation>Name:</translation>
    </message>
    <message>
        <source>常用</source>
        <translation>Common</translation>
    </message>
    <message>
        <source>重命名</source>
        <translation>Rename</translation>
    </message>
    <message>
        <source>新建分组</source>
        <translation>New group</translation>
    </message>
    <message>
        <source>分组名称：</source>
        <translation>Group name:</translation>
    </message>
    <message>
        <source>重命名分组</source>
        <translation>Rename group</translation>
    </message>
    <message>
        <source>%1 不是 CuteCom 宏文件，也不是 Packet Sender 导出的报文列表。</source>
        <translation>%1 is neither a CuteCom macro file nor a packet list exported by Packet Sender.</translation>
    </message>
    <message>
        <source>已导入 %1 条到分组“%2”。</source>
        <translation>Imported %1 entries into the group &quot;%2&quot;.</translation>
    </message>
    <message>
        <source>未导入：</source>
        <translation>Not imported:</translation>
    </message>
    <message>
        <source>第 %1 行 %2：%3</source>
        <translation>Line %1 %2: %3</translation>
    </message>
    <message>
        <source>未导出：</source>
        <translation>Not exported:</translation>
    </message>
    <message>
        <source>名称不能为空</source>
        <translation>The name cannot be empty</translation>
    </message>
    <message>
        <source>名称不能含控制字符，首尾不能有空格</source>
        <translation>A name cannot hold control characters or begin or end with a space</translation>
    </message>
    <message>
        <source>分组名称不能含“/”</source>
        <translation>A group name cannot hold &quot;/&quot;</translation>
    </message>
    <message>
        <source>这个名称已经有了</source>
        <translation>That name is taken</translation>
    </message>
    <message>
        <source>报文或备注不是 UTF-8 文本</source>
        <translation>The message or the note is not UTF-8 text</translation>
    </message>
    <message>
        <source>没有这种校验</source>
        <translation>No such checksum</translation>
    </message>
    <message>
        <source>没有校验就没有字节序</source>
        <translation>A byte order needs a checksum</translation>
    </message>
    <message>
        <source>按键只能是 F1 到 F12</source>
        <translation>The key must be F1 to F12</translation>
    </message>
    <message>
        <source>这个按键已经给了另一条报文</source>
        <translation>That key is bound to another entry</translation>
    </message>
    <message>
        <source>没有这个分组</source>
        <translation>No such group</translation>
    </message>
    <message>
        <source>没有这条报文</source>
        <translation>No such entry</translation>
    </message>
    <message>
        <source>不是 TOML 文本：%1</source>
        <translation>Not TOML text: %1</translation>
    </message>
    <message>
        <source>不是 Ovelin 报文库（缺少 format = &quot;ovelin-library&quot;）</source>
        <translation>Not an Ovelin library (no format = &quot;ovelin-library&quot;)</translation>
    </message>
    <message>
        <source>由更新版本的 Ovelin 写成（格式版本 %1）</source>
        <translation>written by a newer Ovelin (format version %1)</translation>
    </message>
    <message>
        <source>格式版本缺失或无效</source>
        <translation>the format version is missing or not valid</translation>
    </message>
    <message>
        <source>不认识的键 %1</source>
        <translation>unknown key %1</translation>
    </message>
    <message>
        <source>缺少键 %1</source>
        <translation>missing key %1</translation>
    </message>
    <message>
        <source>键 %1 的值类型不对</source>
        <translation>the value of %1 has the wrong type</translation>
    </message>
    <message>
        <source>键 %1 的值无效</source>
        <translation>the value of %1 is not valid</translation>
    </message>
    <message>
        <source>第 %1 行：%2</source>
        <translation>line %1: %2</translation>
    </message>
    <message>
        <source>第 %1 行第 %2 列：%3</source>
        <translation>line %1, column %2: %3</translation>
    </message>
    <message>
        <source>报文为空，没有可发送的字节</source>
        <translation>the message is empty: nothing to send</translation>
    </message>
    <message>
        <source>没有命令</source>
        <translation>no command</translation>
    </message>
    <message>
        <source>HTTP 请求（%1），不是报文</source>
        <translation>an HTTP request (%1), not a message</translation>
    </message>
    <message>
        <source>没有可发送的字节</source>
        <translation>nothing to send</translation>
    </message>
    <message>
        <source>不是十六进制字节：%1</source>
        <translation>not hex bytes: %1</translation>
    </message>
    <message>
        <source>太长</source>
        <translation>too long</translation>
    </message>
    <message>
        <source>“%1”没有发送：%2</source>
        <translation>&quot;%1&quot; was not sent: %2</translation>
    </message>
    <message>
        <source>--checksum：没有叫“%1”的校验（ovelin-cli checksums 列出所有校验；字节序 :low-first 或 :high-first）</source>
        <translation>--checksum: no checksum is called &apos;%1&apos; (ovelin-cli checksums lists them; the byte order :low-first or :high-first)</translation>
    </message>
    <message>
        <source>
send 的选项：
  HEX...             十六进制字节对组成的报文；几个参数之间以空格相连
                     （最多 64000 字节）
  --crc, --bcc       像按钮那样追加 CRC-16/Modbus 或 BCC；以自身 CRC
                     结尾的帧，它的回复也检查 CRC
  --checksum NAME[:ORDER]
                     追加校验表里的 NAME（见 checksums；--crc 即
                     --checksum CRC-16/MODBUS），按它通常的字节序，
                     或按 ORDER：low-first（LE）或 high-first（BE）；
                     以自身校验结尾的帧，它的回复也按它检查
  --name NAME        发送报文库里的报文 NAME 或 GROUP/NAME，连同它的
                     校验，代替 HEX
  --library FILE     报文库文件（窗口的报文库：
                     ~/.config/ovelin/library.toml）
  --modbus-tcp       和 --tcp 一起：HEX 是单元号和 PDU，加上 MBAP 头
                     （事务号逐帧加一）再发送；回复按 MBAP 长度分帧，
                     事务号相同才算回复
  --timeout MS       回复超时，100..3600000（1000）
  --count N          把帧发送 N 次（1）
  --delay MS         循环的周期（1000）；一帧要等前一帧收到回复或超时
  --expect HEX       每个回复都必须正好是这些字节
  --asc              以文本显示回复
  --json             每行一个 JSON 对象：n、time、rtt_ms、bytes、len、
                     source、event（reply、timeout、receive），最后是统计
  --log FILE         把每个发出的帧（&gt;&gt;）、回复（&lt;&lt;）和超时（!!）各记一行，
                     追加到 FILE，与窗口的 --log 相同
</source>
        <translation>
send options:
  HEX...             the message as hex digit pairs; several arguments are
                     joined by spaces (at most 64000 bytes)
  --crc, --bcc       append the CRC-16/Modbus or the BCC, as the buttons do;
                     a reply to a frame that ends in its CRC is checked too
  --checksum NAME[:ORDER]
                     append NAME of the catalogue (see checksums; --crc is
                     --checksum CRC-16/MODBUS) in its usual byte order, or
                     in ORDER: low-first (LE) or high-first (BE); a reply to
                     a frame that ends in it is checked by it too
  --name NAME        send the library&apos;s entry NAME or GROUP/NAME, with its
                     checksum, instead of HEX
  --library FILE     the library file (the window&apos;s library:
                     ~/.config/ovelin/library.toml)
  --modbus-tcp       with --tcp: HEX is a unit and a PDU, sent behind an
                     MBAP header (the transaction id one up each frame);
                     replies are framed by the MBAP length, and only one
                     with the same transaction id is a reply
  --timeout MS       reply time-out, 100..3600000 (1000)
  --count N          send the frame N times (1)
  --delay MS         period of the loop (1000); a frame waits for the one
                     before it to be answered or to time out
  --expect HEX       every reply must be exactly these bytes
  --asc              show replies as text
  --json             one JSON object per line: n, time, rtt_ms, bytes, len,
                     source, event (reply, timeout, receive), then a summary
  --log FILE         append a line for every frame sent (&gt;&gt;), reply (&lt;&lt;) and
                     time-out (!!) to FILE, as the window&apos;s --log does
</translation>
    </message>
    <message>
        <source>只能给一个通道：--serial、--udp 或 --tcp-listen</source>
        <translation>only one channel: --serial, --udp or --tcp-listen</translation>
    </message>
    <message>
        <source>%1：“%2”不是 IPv4 地址</source>
        <translation>%1: “%2” is not an IPv4 address</translation>
    </message>
    <message>
        <source>%1：端口“%2”不在 1 到 65535 之间</source>
        <translation>%1: port “%2” is not between 1 and 65535</translation>
    </message>
    <message>
        <source>%1：“%2”不是正的秒数</source>
        <translation>%1: “%2” is not a positive number of seconds</translation>
    </message>
    <message>
        <source>respond 需要 --rules FILE</source>
        <translation>respond needs --rules FILE</translation>
    </message>
    <message>
        <source>respond 需要一个通道：--serial、--udp 或 --tcp-listen</source>
        <translation>respond needs a channel: --serial, --udp or --tcp-listen</translation>
    </message>
    <message>
        <source>
ovelin-cli respond --rules FILE (--serial PORT[:...] | --udp PORT | --tcp-listen [ADDR:]PORT) [选项]
  按规则文件 FILE（TOML，见 README）应答收到的帧，代替设备。每个请求和应答
  打印一行；Ctrl+C、SIGTERM 或 --duration 结束，最后打印每条规则的命中数。
  --udp PORT          在本机 UDP 端口上应答，每个数据报答给它的发送者
  --tcp-listen [ADDR:]PORT  作为 TCP 服务器应答多个客户端；ADDR 默认
                      127.0.0.1，0.0.0.0 监听所有地址
  --gap MS|auto       代替规则文件的 gap：串口或 TCP 上静默 MS 毫秒（1..10000）
                      结束一帧；auto：串口上 3.5 个字符的时间
  --duration S        S 秒后结束
  --json              每个请求、应答一行 JSON 对象，最后是统计
  --log FILE          同 send
  退出状态：0 正常结束；2 规则文件有错（全部列出，带行号和列号）或通道打不开。
  ovelin-cli respond --rules modbus-rtu-slave.rules.toml --serial /tmp/ttyOvelinB
</source>
        <translation>
ovelin-cli respond --rules FILE (--serial PORT[:...] | --udp PORT | --tcp-listen [ADDR:]PORT) [OPTIONS]
  Stands in for a device: answers the frames that arrive with the rules of
  FILE (TOML, see the README). Prints a line for each request and reply; ends
  on Ctrl+C, SIGTERM or --duration with the hits of each rule.
  --udp PORT          answers on a local UDP port, each datagram to its sender
  --tcp-listen [ADDR:]PORT  answers several clients as a TCP server; ADDR is
                      127.0.0.1 by default, 0.0.0.0 listens on every address
  --gap MS|auto       in place of the rules file&apos;s gap: MS ms of quiet
                      (1..10000) end a frame on the serial line or TCP; auto:
                      3.5 characters at the serial line&apos;s rate
  --duration S        ends after S seconds
  --json              one JSON object per request and reply, then the counts
  --log FILE          as for send
  Exit status: 0 ended normally; 2 errors in the rules file (all listed, with
  line and column) or a channel that cannot be opened.
  ovelin-cli respond --rules modbus-rtu-slave.rules.toml --serial /tmp/ttyOvelinB
</translation>
    </message>
    <message>
        <source>无法监听 TCP 端口 %1：%2</source>
        <translation>cannot listen on TCP port %1: %2</translation>
    </message>
    <message>
        <source>应答中：%1，%2 条规则</source>
        <translation>Answering: %1, %2 rules</translation>
    </message>
    <message>
        <source>规则 %1</source>
        <translation>Rule %1</translation>
    </message>
    <message>
        <source>没有规则应答</source>
        <translation>no rule answered</translation>
    </message>
    <message>
        <source>%1：匹配 %2  应答 %3</source>
        <translation>%1: matched %2  answered %3</translation>
    </message>
    <message>
        <source>请求 %1  应答 %2  没有规则应答 %3</source>
        <translation>Requests %1  replies %2  no rule answered %3</translation>
    </message>
    <message>
        <source>Modbus TCP 报文是单元号和 PDU，2 到 %1 字节，这里是 %2 字节</source>
        <translation>a Modbus TCP message is a unit and a PDU, 2 to %1 bytes, not %2 bytes</translation>
    </message>
    <message>
        <source>--modbus-tcp 只用于 --tcp 通道</source>
        <translation>--modbus-tcp goes only with a --tcp channel</translation>
    </message>
    <message>
        <source>--modbus-tcp：%1</source>
        <translation>--modbus-tcp: %1</translation>
    </message>
    <message>
        <source>modbus 需要一个功能：%1</source>
        <translation>modbus needs a function: %1</translation>
    </message>
    <message>
        <source>modbus 不认识功能“%1”（%2）</source>
        <translation>modbus does not know the function &apos;%1&apos; (%2)</translation>
    </message>
    <message>
        <source>%1：“%2”不是十进制数或 0x 开头的十六进制数</source>
        <translation>%1: &apos;%2&apos; is not a decimal or 0x hex number</translation>
    </message>
    <message>
        <source>--word-order：“%1”不是 ABCD 或 CDAB</source>
        <translation>--word-order: &apos;%1&apos; is not ABCD or CDAB</translation>
    </message>
    <message>
        <source>--framing：“%1”不是 rtu 或 tcp</source>
        <translation>--framing: &apos;%1&apos; is not rtu or tcp</translation>
    </message>
    <message>
        <source>modbus 不用 %1：报文由字段生成，RTU 帧自带 CRC</source>
        <translation>modbus takes no %1: the fields make the message, and an RTU frame carries its CRC</translation>
    </message>
    <message>
        <source>modbus 由字段生成报文，不带“%1”</source>
        <translation>modbus makes the message from the fields and takes no &apos;%1&apos;</translation>
    </message>
    <message>
        <source>--tcp 发送 Modbus TCP 帧，不是 --framing rtu</source>
        <translation>--tcp sends Modbus TCP frames, not --framing rtu</translation>
    </message>
    <message>
        <source>--serial 发送 Modbus RTU 帧，不是 --framing tcp</source>
        <translation>--serial sends Modbus RTU frames, not --framing tcp</translation>
    </message>
    <message>
        <source>--transaction-id：--tcp 通道自己逐帧给出事务号</source>
        <translation>--transaction-id: the --tcp channel gives each frame its transaction id itself</translation>
    </message>
    <message>
        <source>%1：%2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>%1 只用于发送：请给出通道：--serial、--udp 或 --tcp</source>
        <translation>%1 is for sending only: give a channel: --serial, --udp or --tcp</translation>
    </message>
    <message>
        <source>
ovelin-cli modbus FUNCTION [字段] [通道 [选项]]
  用字段生成 Modbus 请求（与窗口的“Modbus请求...”相同）：没有通道时打印
  它的十六进制，给出通道时像 send 那样发送它。FUNCTION：read-coils (01)、
  read-discrete-inputs (02)、read-holding (03)、read-input (04)、
  write-coil (05)、write-register (06)、write-coils (0F)、
  write-registers (10)、read-write (17)。数可写成十进制或 0x 开头的十六进制。
  --unit N           单元号（1）
  --address N        起始地址（0）；read-write 为读的地址
  --count N          读的数量（1）
  --write-address N  read-write 写的地址
  --values LIST      写的值，以逗号或空格分开：寄存器 -32768..65535，线圈 0 或 1
  --int32 LIST       32 位整数，每个占两个寄存器
  --float LIST       浮点数（IEEE 754 单精度），每个占两个寄存器
  --word-order ABCD|CDAB
                     32 位值的字序：ABCD 高字在前（默认），CDAB 低字在前
  --framing rtu|tcp  rtu：加上 CRC（默认）；tcp：单元号和 PDU，由
                     --modbus-tcp 加上 MBAP 头
  --transaction-id N tcp：打印带 MBAP 头的整帧，事务号为 N
  通道 --serial 发送 RTU 帧，--tcp 以 --modbus-tcp 发送；--repeat N 发送 N 次，
  其余选项同 send（--timeout、--delay、--expect、--json、--log ...）。
  ovelin-cli modbus read-holding --unit 1 --address 0 --count 2
  ovelin-cli modbus write-registers --address 0x10 --float 3.5 --word-order CDAB --tcp 127.0.0.1:502
</source>
        <translation>
ovelin-cli modbus FUNCTION [FIELDS] [CHANNEL [OPTIONS]]
  Makes a Modbus request from its fields (as the window&apos;s &quot;Modbus request...&quot;
  does): without a channel it prints the request in hex, with one it sends it
  as send does. FUNCTION: read-coils (01), read-discrete-inputs (02),
  read-holding (03), read-input (04), write-coil (05), write-register (06),
  write-coils (0F), write-registers (10), read-write (17). Numbers are decimal
  or hexadecimal with 0x in front.
  --unit N           the unit (1)
  --address N        the first address (0); for read-write the one read
  --count N          how many to read (1)
  --write-address N  for read-write the first address written
  --values LIST      the values written, apart by commas or blanks: registers
                     -32768..65535, coils 0 or 1
  --int32 LIST       32-bit integers, two registers each
  --float LIST       floats (IEEE 754 single precision), two registers each
  --word-order ABCD|CDAB
                     the word order of 32-bit values: ABCD high word first
                     (the default), CDAB low word first
  --framing rtu|tcp  rtu: the CRC appended (the default); tcp: the unit and
                     the PDU, the MBAP header added by --modbus-tcp
  --transaction-id N tcp: prints the whole frame, MBAP header with id N
  The channel --serial sends the RTU frame, --tcp sends with --modbus-tcp;
  --repeat N sends it N times; the other options are those of send (--timeout,
  --delay, --expect, --json, --log ...).
  ovelin-cli modbus read-holding --unit 1 --address 0 --count 2
  ovelin-cli modbus write-registers --address 0x10 --float 3.5 --word-order CDAB --tcp 127.0.0.1:502
</translation>
    </message>
    <message>
        <source>串口设置有误：%1</source>
        <translation>the serial settings are wrong: %1</translation>
    </message>
    <message>
        <source>请求（%1）</source>
        <translation>request (%1)</translation>
    </message>
    <message>
        <source>应答（%1）</source>
        <translation>reply (%1)</translation>
    </message>
    <message>
        <source>%1 正在应答，窗口不在这个串口上收发</source>
        <translation>%1 is answering: the window neither sends nor listens on it</translation>
    </message>
    <message>
        <source>应答 %1</source>
        <translation>answering %1</translation>
    </message>
    <message>
        <source>应答...</source>
        <translation>Answer...</translation>
    </message>
    <message>
        <source>启用</source>
        <translation>On</translation>
    </message>
    <message>
        <source>停用</source>
        <translation>Off</translation>
    </message>
    <message>
        <source>匹配</source>
        <translation>Match</translation>
    </message>
    <message>
        <source>应答</source>
        <translation>Reply</translation>
    </message>
    <message>
        <source>延时 ms</source>
        <translation>Delay ms</translation>
    </message>
    <message>
        <source>方式</source>
        <translation>Mode</translation>
    </message>
    <message>
        <source>匹配次数</source>
        <translation>Matched</translation>
    </message>
    <message>
        <source>应答次数</source>
        <translation>Answered</translation>
    </message>
    <message>
        <source>来源</source>
        <translation>From</translation>
    </message>
    <message>
        <source>字节数</source>
        <translation>Length</translation>
    </message>
    <message>
        <source>字节</source>
        <translation>Bytes</translation>
    </message>
    <message>
        <source>每次</source>
        <translation>every time</translation>
    </message>
    <message>
        <source>仅一次</source>
        <translation>once</translation>
    </message>
    <message>
        <source>每 %1 次</source>
        <translation>every %1th time</translation>
    </message>
    <message>
        <source>每 N 次</source>
        <translation>every Nth time</translation>
    </message>
    <message>
        <source>规则</source>
        <translation>Rule</translation>
    </message>
    <message>
        <source>规则表的校验（%1）</source>
        <translation>the table&apos;s checksum (%1)</translation>
    </message>
    <message>
        <source>应答规则</source>
        <translation>Answer rules</translation>
    </message>
    <message>
        <source>打开规则...</source>
        <translation>Open rules...</translation>
    </message>
    <message>
        <source>保存规则</source>
        <translation>Save rules</translation>
    </message>
    <message>
        <source>另存规则...</source>
        <translation>Save rules as...</translation>
    </message>
    <message>
        <source>添加...</source>
        <translation>Add...</translation>
    </message>
    <message>
        <source>上移</source>
        <translation>Move up</translation>
    </message>
    <message>
        <source>下移</source>
        <translation>Move down</translation>
    </message>
    <message>
        <source>从未匹配的帧创建规则</source>
        <translation>Make a rule from the unmatched frame</translation>
    </message>
    <message>
        <source>规则（第一条匹配的启用规则应答）</source>
        <translation>Rules (the first enabled rule that matches answers)</translation>
    </message>
    <message>
        <source>未匹配的帧</source>
        <translation>Unmatched frames</translation>
    </message>
    <message>
        <source>端口</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>地址</source>
        <translation>Address</translation>
    </message>
    <message>
        <source>所有地址</source>
        <translation>All addresses</translation>
    </message>
    <message>
        <source>分帧</source>
        <translation>Framing</translation>
    </message>
    <message>
        <source>Modbus RTU 长度</source>
        <translation>Modbus RTU length</translation>
    </message>
    <message>
        <source>校验和成立</source>
        <translation>A checksum that holds</translation>
    </message>
    <message>
        <source>分隔符</source>
        <translation>Delimiter</translation>
    </message>
    <message>
        <source>MBAP 长度</source>
        <translation>MBAP length</translation>
    </message>
    <message>
        <source>分帧：每个数据报是一帧</source>
        <translation>Framing: each datagram is a frame</translation>
    </message>
    <message>
        <source>未应答；启动后在所有地址（0.0.0.0）上监听</source>
        <translation>Not answering; will listen on every address (0.0.0.0)</translation>
    </message>
    <message>
        <source>（未保存的规则表）</source>
        <translation>(rules not saved to a file)</translation>
    </message>
    <message>
        <source>（不应答）</source>
        <translation>(no reply)</translation>
    </message>
    <message>
        <source>未匹配的帧（共 %1，最新在前）</source>
        <translation>Frames no rule answered (%1 in all, newest first)</translation>
    </message>
    <message>
        <source>在串口 %1 上应答</source>
        <translation>Answers on serial port %1</translation>
    </message>
    <message>
        <source>在 UDP 端口上应答</source>
        <translation>Answers on a UDP port</translation>
    </message>
    <message>
        <source>作为 TCP 服务器应答</source>
        <translation>Answers as a TCP server</translation>
    </message>
    <message>
        <source>停止应答</source>
        <translation>Stop answering</translation>
    </message>
    <message>
        <source>启动应答</source>
        <translation>Start answering</translation>
    </message>
    <message>
        <source>应答中：%1</source>
        <translation>Answering: %1</translation>
    </message>
    <message>
        <source>未应答</source>
        <translation>Not answering</translation>
    </message>
    <message>
        <source>规则文件 (*.toml)</source>
        <translation>Rules files (*.toml)</translation>
    </message>
    <message>
        <source>规则文件 %1 没有读入：</source>
        <translation>The rules file %1 was not read: </translation>
    </message>
    <message>
        <source>规则文件 %1 在读入后被别人改过，没有写入：请另存。</source>
        <translation>The rules file %1 was changed by someone else after it was read and was not written over: save the rules as another file.</translation>
    </message>
    <message>
        <source>规则文件 %1 正被另一个程序保存，没有写入。</source>
        <translation>The rules file %1 is being saved by another program: it was not written.</translation>
    </message>
    <message>
        <source>无法保存规则文件 %1：%2</source>
        <translation>Cannot save the rules file %1: %2</translation>
    </message>
    <message>
        <source>校验和</source>
        <translation>Checksum</translation>
    </message>
    <message>
        <source>Modbus请求...</source>
        <translation>Modbus request...</translation>
    </message>
    <message>
        <source>Modbus请求</source>
        <translation>Modbus request</translation>
    </message>
    <message>
        <source>单元</source>
        <translation>Unit</translation>
    </message>
    <message>
        <source>功能</source>
        <translation>Function</translation>
    </message>
    <message>
        <source>起始地址</source>
        <translation>Address</translation>
    </message>
    <message>
        <source>数量</source>
        <translation>Count</translation>
    </message>
    <message>
        <source>写地址</source>
        <translation>Write address</translation>
    </message>
    <message>
        <source>值</source>
        <translation>Values</translation>
    </message>
    <message>
        <source>值类型</source>
        <translation>Value type</translation>
    </message>
    <message>
        <source>字序</source>
        <translation>Word order</translation>
    </message>
    <message>
        <source>帧格式</source>
        <translation>Framing</translation>
    </message>
    <message>
        <source>以逗号或空格分开，如 1, 0x10, -5</source>
        <translation>apart by commas or blanks, as in 1, 0x10, -5</translation>
    </message>
    <message>
        <source>寄存器（16 位）</source>
        <translation>registers (16 bits)</translation>
    </message>
    <message>
        <source>32 位整数</source>
        <translation>32-bit integers</translation>
    </message>
    <message>
        <source>浮点数</source>
        <translation>floats</translation>
    </message>
    <message>
        <source>ABCD（高字在前）</source>
        <translation>ABCD (high word first)</translation>
    </message>
    <message>
        <source>CDAB（低字在前）</source>
        <translation>CDAB (low word first)</translation>
    </message>
    <message>
        <source>RTU（加 CRC）</source>
        <translation>RTU (CRC appended)</translation>
    </message>
    <message>
        <source>TCP（MBAP 头由“Modbus TCP”加上）</source>
        <translation>TCP (the MBAP header added by &quot;Modbus TCP&quot;)</translation>
    </message>
    <message>
        <source>序列正在运行，没有发送：请先停止序列</source>
        <translation>a sequence is running; nothing sent: stop the sequence first</translation>
    </message>
    <message>
        <source>运行序列...</source>
        <translation>Run sequence...</translation>
    </message>
    <message>
        <source>打开序列文件</source>
        <translation>Open sequence file</translation>
    </message>
    <message>
        <source>序列文件 (*.toml)</source>
        <translation>Sequence files (*.toml)</translation>
    </message>
    <message>
        <source>重复 %1 次</source>
        <translation>repeat %1 times</translation>
    </message>
    <message>
        <source>等待 %1 ms</source>
        <translation>wait %1 ms</translation>
    </message>
    <message>
        <source>发送报文库的“%1”</source>
        <translation>send the library&apos;s “%1”</translation>
    </message>
    <message>
        <source>应当没有数据</source>
        <translation>expect silence</translation>
    </message>
    <message>
        <source>等待回复</source>
        <translation>wait for data</translation>
    </message>
    <message>
        <source>等待中</source>
        <translation>waiting</translation>
    </message>
    <message>
        <source>中断</source>
        <translation>interrupted</translation>
    </message>
    <message>
        <source>第 %1/%2 次</source>
        <translation>%1 of %2</translation>
    </message>
    <message>
        <source>通过 %1  失败 %2</source>
        <translation>passed %1  failed %2</translation>
    </message>
    <message>
        <source>步骤</source>
        <translation>Step</translation>
    </message>
    <message>
        <source>结果</source>
        <translation>Result</translation>
    </message>
    <message>
        <source>往返</source>
        <translation>Round trip</translation>
    </message>
    <message>
        <source>捕获的值或失败原因</source>
        <translation>Captured values, or why it failed</translation>
    </message>
    <message>
        <source>运行序列</source>
        <translation>Run sequence</translation>
    </message>
    <message>
        <source>打开...</source>
        <translation>Open...</translation>
    </message>
    <message>
        <source>运行</source>
        <translation>Run</translation>
    </message>
    <message>
        <source>序列的步骤</source>
        <translation>Sequence steps</translation>
    </message>
    <message>
        <source>序列文件的错误</source>
        <translation>Errors in the sequence file</translation>
    </message>
    <message>
        <source>运行中</source>
        <translation>running</translation>
    </message>
    <message>
        <source>全部通过</source>
        <translation>all passed</translation>
    </message>
    <message>
        <source>有步骤失败</source>
        <translation>a step failed</translation>
    </message>
    <message>
        <source>已停止</source>
        <translation>stopped</translation>
    </message>
    <message>
        <source>通道已更换，序列已停止</source>
        <translation>the channel was changed; the sequence stopped</translation>
    </message>
</context>
</TS>
